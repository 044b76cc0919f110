// The login timer with its real periods. Every test has a process of its own, so the waits
// overlap when ctest runs them side by side.
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"
#include "tests/support/ScriptedRouter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace movaran::test;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs Update against the router and waits for the controls to come back. Returns when they
// did, and (through the arguments) when Update returned and the log at that moment.
struct TimedAttempt {
    Clock::time_point started; // Update has returned: "Login ..." is in the log
    Clock::time_point ended;   // the controls are back
    std::string logAtStart;
    std::string logAtEnd;
    double cpuSeconds = 0; // used by this process in between
};

TimedAttempt Attempt(QWidget* window, const std::string& address) {
    TimedAttempt attempt;
    PressUpdate(window, address.c_str());
    attempt.started = Clock::now();
    attempt.logAtStart = Log(window);
    const double cpuBefore = CpuSeconds();
    EXPECT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 40000));
    attempt.ended = Clock::now();
    attempt.cpuSeconds = CpuSeconds() - cpuBefore;
    attempt.logAtEnd = Log(window);
    return attempt;
}

TEST(LoginTimeout, SilenceAfterConnectingEndsItAboutTenSecondsAfterLogin) {
    const std::string address = "127.0.4.40";
    ScriptedRouter router(address, {});
    ASSERT_TRUE(router.Ready());
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const TimedAttempt attempt = Attempt(window, address);
        EXPECT_EQ(attempt.logAtStart, kLoginStarted);
        EXPECT_EQ(attempt.logAtEnd, kLoginStarted + "Timeout !!\r\n");
        const double waited = Seconds(attempt.ended - attempt.started);
        EXPECT_GE(waited, 9.5);
        EXPECT_LE(waited, 14.0);
        EXPECT_TRUE(LoginQuiet(dlg));
        EXPECT_TRUE(WaitFor([&] { return router.SawClose(); }, 5000));
    });
}

TEST(LoginTimeout, EveryTextRestartsFiveSecondsAndSilenceThenEndsIt) {
    const std::string address = "127.0.4.41";
    // Each text comes before the previous one's five seconds are up, and the last one after
    // the first ten seconds would have run out.
    ScriptedRouter router(address, {Say("QRV508 loader\r\n"), Pause(4000), Say("checking ...\r\n"),
                                    Pause(4000), Say("ready\r\n")});
    ASSERT_TRUE(router.Ready());
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const TimedAttempt attempt = Attempt(window, address);
        EXPECT_EQ(attempt.logAtEnd,
                  kLoginStarted + "QRV508 loader\r\nchecking ...\r\nready\r\n" + "Timeout !!\r\n");
        const double afterLastText = Seconds(attempt.ended - router.LastSaid());
        EXPECT_GE(afterLastText, 4.5);
        EXPECT_LE(afterLastText, 8.0);
        EXPECT_GE(Seconds(attempt.ended - attempt.started), 12.0);
        EXPECT_TRUE(LoginQuiet(dlg));
    });
}

TEST(LoginTimeout, NoneFiresWhileAPromptStaysOpenAndNothingSaidMeanwhileIsLost) {
    const std::string address = "127.0.4.42";
    ScriptedRouter router(address,
                          {Say("USER_ID: "), Pause(7000), Say("(still waiting)\r\n"), AwaitAnswer(),
                           Say("\r\nPassword: "), AwaitAnswer(), Say("\r\nQRV508> ")});
    ASSERT_TRUE(router.Ready());
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // Both prompts stay open longer than either period of the timer.
        Operator person(window, {{"admin", true, 12000}, {"admin", true, 6000}});
        PressUpdate(window, address.c_str());
        ASSERT_TRUE(WaitFor([&] { return router.SawWriteRequest(); }, 60000))
            << "log: " << Log(window);
        EXPECT_EQ(Log(window), kLoginStarted + "USER_ID: (still waiting)\r\n\r\nPassword: " +
                                   "\r\nQRV508> " + "\r\n\r\n");
        EXPECT_EQ(person.Labels(), (std::vector<std::string>{"User ID :", "Password :"}));
        ASSERT_EQ(person.OpenFor().size(), 2u);
        EXPECT_GE(person.OpenFor()[0], std::chrono::milliseconds(12000));
        EXPECT_EQ(router.Received(), "admin\radmin\r");
        EXPECT_EQ(StatesOf(window), kBusy);
    });
}

struct ClosedCase {
    const char* name;
    const char* address;
    std::vector<RouterStep> router;
    std::string logged;
    double period; // seconds of the timer that must end it
    friend void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }
};

class ClosedConnection : public testing::TestWithParam<ClosedCase> {};

// The router's close is not read as data: only the timer notices it, and meanwhile nothing
// spins on the closed socket.
TEST_P(ClosedConnection, EndsByTheTimerWithoutSpinning) {
    const ClosedCase& c = GetParam();
    ScriptedRouter router(c.address, c.router);
    ASSERT_TRUE(router.Ready());
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        const TimedAttempt attempt = Attempt(window, c.address);
        EXPECT_EQ(attempt.logAtEnd, kLoginStarted + c.logged + "Timeout !!\r\n");
        const double waited = Seconds(attempt.ended - attempt.started);
        EXPECT_GE(waited, c.period - 0.5);
        EXPECT_LE(waited, c.period + 4.0);
        EXPECT_LT(attempt.cpuSeconds, waited / 4) << "the wait burnt the processor";
        EXPECT_TRUE(LoginQuiet(dlg));
    });
}

INSTANTIATE_TEST_SUITE_P(LoginClosed, ClosedConnection,
                         testing::Values(ClosedCase{"AtOnce", "127.0.4.43", {HangUp()}, "", 10.0},
                                         ClosedCase{"AfterAText",
                                                    "127.0.4.44",
                                                    {Say("QRV508 loader\r\n"), HangUp()},
                                                    "QRV508 loader\r\n",
                                                    5.0}),
                         [](const testing::TestParamInfo<ClosedCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
