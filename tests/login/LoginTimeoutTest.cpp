// The login timer. The cases of the closed connection keep the real clock, one per period, to
// show the timer wired end to end; the others move the timer service's clock themselves, so
// that each expiry is checked to the millisecond and nothing is waited out.
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"
#include "tests/support/ScriptedRouter.h"

#include "tests/support/TestClock.h"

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

// Moves the clock to just before the timer's moment, where the attempt must still run with
// the log as it is, and then onto it, where the attempt must end with the time-out.
void ExpectTimeoutAfter(TestClock& clock, int ms, QWidget* window, const std::string& log) {
    clock.Advance(ms - 1);
    EXPECT_EQ(StatesOf(window), kBusy) << "ended before " << ms << " ms";
    EXPECT_EQ(Log(window), log);
    clock.Advance(1);
    EXPECT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 5000))
        << "still running at " << ms << " ms";
    EXPECT_EQ(Log(window), log + "Timeout !!\r\n");
}

// The router's next text has reached the log.
testing::AssertionResult Shown(QWidget* window, const std::string& log) {
    if (WaitFor([&] { return Log(window) == log; }, 5000))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "log: " << Log(window);
}

TEST(LoginTimeout, SilenceAfterConnectingEndsItTenSecondsAfterLogin) {
    const std::string address = "127.0.4.40";
    TestClock clock;
    ScriptedRouter router(address, {});
    ASSERT_TRUE(router.Ready());
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        PressUpdate(window, address.c_str());
        EXPECT_EQ(Log(window), kLoginStarted);
        ExpectTimeoutAfter(clock, 10000, window, kLoginStarted);
        EXPECT_EQ(clock.Now(), 10000u);
        EXPECT_TRUE(LoginQuiet(dlg));
        EXPECT_TRUE(WaitFor([&] { return router.SawClose(); }, 5000));
    });
}

TEST(LoginTimeout, EveryTextRestartsFiveSecondsAndSilenceThenEndsIt) {
    const std::string address = "127.0.4.41";
    TestClock clock;
    // Each text comes before the previous one's five seconds are up, and the last one after
    // the first ten seconds would have run out.
    ScriptedRouter router(address, {Say("QRV508 loader\r\n"), AwaitCue(), Say("checking ...\r\n"),
                                    AwaitCue(), Say("ready\r\n")});
    ASSERT_TRUE(router.Ready());
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        PressUpdate(window, address.c_str());
        std::string log = kLoginStarted + "QRV508 loader\r\n";
        ASSERT_TRUE(Shown(window, log));
        for (const char* text : {"checking ...\r\n", "ready\r\n"}) {
            clock.Advance(4000);
            ASSERT_EQ(StatesOf(window), kBusy) << "at " << clock.Now() << " ms";
            router.Cue();
            log += text;
            ASSERT_TRUE(Shown(window, log));
        }
        EXPECT_EQ(clock.Now(), 8000u);
        ExpectTimeoutAfter(clock, 5000, window, log);
        EXPECT_EQ(clock.Now(), 13000u);
        EXPECT_TRUE(LoginQuiet(dlg));
    });
}

TEST(LoginTimeout, NoneFiresWhileAPromptStaysOpenAndNothingSaidMeanwhileIsLost) {
    const std::string address = "127.0.4.42";
    TestClock clock;
    ScriptedRouter router(address,
                          {Say("USER_ID: "), AwaitCue(), Say("(still waiting)\r\n"), AwaitAnswer(),
                           Say("\r\nPassword: "), AwaitAnswer(), Say("\r\nQRV508> ")});
    ASSERT_TRUE(router.Ready());
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // Both prompts stay open longer than either period of the timer; the router speaks
        // while the first one is open.
        const auto holdFirst = [&] {
            clock.Advance(7000);
            router.Cue();
            EXPECT_TRUE(WaitFor([&] { return router.TextsSaid() == 2; }, 5000));
            clock.Advance(5000);
        };
        const auto holdSecond = [&] { clock.Advance(6000); };
        Operator person(window, {Type("admin").While(holdFirst), Type("admin").While(holdSecond)});
        PressUpdate(window, address.c_str());
        ASSERT_TRUE(WaitFor([&] { return router.SawWriteRequest(); }, 10000))
            << "log: " << Log(window);
        EXPECT_EQ(Log(window), kLoginStarted + "USER_ID: (still waiting)\r\n\r\nPassword: " +
                                   "\r\nQRV508> " + "\r\n\r\n");
        EXPECT_EQ(person.Labels(), (std::vector<std::string>{"User ID :", "Password :"}));
        EXPECT_EQ(clock.Now(), 18000u) << "both prompts were held open on the clock";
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
// spins on the closed socket. On the real clock, so that the processor time of the whole wait
// is what it costs.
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
