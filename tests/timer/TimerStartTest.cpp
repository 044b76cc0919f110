// Start and Stop: which periods arm the timer, what a failed start still changes, restarts.
#include "EventLoop.h"
#include "RecordingListener.h"
#include "timer/TimerMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Works on the fixture's timer and listener and on the global registry.
class TimerStart : public ListenedTimerTest {};

// The arguments of one Start call that must fail, with the name used for its test instance.
struct Case {
    const char* name;
    int elapse;
    BOOL oneShot;
};

// gtest calls this to print a case by its name in failure messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class TimerStartFailure : public ListenedTimerTest, public testing::WithParamInterface<Case> {};

// A failed Start still stores the one-shot flag it was given, but leaves the identifier at 0, the
// period at 0, the last period at -1 and the registry empty.
TEST_P(TimerStartFailure, NewTimerStaysStoppedButTakesTheFlag) {
    EXPECT_EQ(timer.Start(GetParam().elapse, GetParam().oneShot), FALSE);
    EXPECT_EQ(timer.m_bOneShot, GetParam().oneShot);
    EXPECT_EQ(timer.m_nTimerId, 0u);
    EXPECT_EQ(timer.GetElapse(), 0);
    EXPECT_EQ(timer.m_nLastElapse, -1);
    EXPECT_EQ(g_timerMap.GetCount(), 0);
    // Fifty milliseconds of event loop confirm that no expiry was scheduled.
    RunEventLoopFor(50);
    EXPECT_EQ(listener.GetCount(), 0);
}

// Negative with no earlier accepted period, zero in both modes, and INT_MIN; the lambda turns each
// case's name into its instance name.
INSTANTIATE_TEST_SUITE_P(Periods, TimerStartFailure,
                         testing::Values(Case{"NegativeWithNoEarlierPeriod", -1, TRUE},
                                         Case{"Zero", 0, FALSE}, Case{"ZeroOneShot", 0, TRUE},
                                         Case{"MostNegative", INT_MIN, TRUE}),
                         [](const auto& info) { return std::string(info.param.name); });

// Start(5000) then Stop leaves period 0 and no identifier, yet Start(-1, TRUE) later runs with
// 5000 and takes the one-shot flag.
TEST_F(TimerStart, NegativePeriodReusesTheLastAcceptedOne) {
    ASSERT_EQ(timer.Start(5000, FALSE), TRUE);
    timer.Stop();
    EXPECT_EQ(timer.GetElapse(), 0);
    EXPECT_EQ(timer.m_nTimerId, 0u);
    EXPECT_EQ(g_timerMap.GetCount(), 0);

    EXPECT_EQ(timer.Start(-1, TRUE), TRUE);
    EXPECT_EQ(timer.GetElapse(), 5000);
    EXPECT_EQ(timer.m_bOneShot, TRUE);
    EXPECT_NE(timer.m_nTimerId, 0u);

    // A stopped timer stays stopped, its period at 0, however often it is stopped.
    timer.Stop();
    // A second Stop on a stopped timer changes nothing, and the remembered 5000 ms survives both
    // calls.
    timer.Stop();
    EXPECT_EQ(timer.GetElapse(), 0);
    EXPECT_EQ(timer.m_nLastElapse, 5000);
    EXPECT_EQ(g_timerMap.GetCount(), 0);
}

// Start(0, TRUE) on a running 20 ms repeating timer returns FALSE and keeps its identifier and
// period, but the flag it sets still applies.
TEST_F(TimerStart, FailedStartOfARunningTimerOnlyChangesTheFlag) {
    ASSERT_EQ(timer.Start(20, FALSE), TRUE);
    const UINT id = timer.m_nTimerId;

    EXPECT_EQ(timer.Start(0, TRUE), FALSE);
    EXPECT_EQ(timer.m_nTimerId, id);
    EXPECT_EQ(timer.GetElapse(), 20);

    // The repeating timer, now flagged one-shot, stops at its next expiry.
    ASSERT_TRUE(RunEventLoopUntil([&] { return listener.GetCount() > 0; }));
    // The timer is already stopped once the first delivery has been seen, and no second one comes
    // within 100 ms.
    EXPECT_EQ(timer.m_nTimerId, 0u);
    RunEventLoopFor(100);
    EXPECT_EQ(listener.GetCount(), 1);
}

// Restarting a running timer from 60000 to 20 ms keeps its identifier and its single registry
// entry.
TEST_F(TimerStart, RestartKeepsTheIdentifierAndOneEntryAndTakesTheNewPeriod) {
    ASSERT_EQ(timer.Start(60000, FALSE), TRUE);
    const UINT id = timer.m_nTimerId;

    ASSERT_EQ(timer.Start(20, FALSE), TRUE);
    EXPECT_EQ(timer.m_nTimerId, id);
    EXPECT_EQ(timer.GetElapse(), 20);
    EXPECT_EQ(g_timerMap.GetCount(), 1);
    // Far sooner than the old period of a minute.
    EXPECT_TRUE(RunEventLoopUntil([&] { return listener.GetCount() >= 2; }));
    // Stops the repeating timer, which would otherwise keep expiring and keep its registry entry.
    timer.Stop();
}

// Two timers started back to back get distinct identifiers and one registry entry each, and each
// one-shot reaches only its own listener once.
TEST_F(TimerStart, TimersStartedOneAfterAnotherRunSideBySide) {
    CNotifyTimer first;
    CNotifyTimer second;
    CRecordingListener firstListener;
    CRecordingListener secondListener;
    first.AddListener(&firstListener);
    second.AddListener(&secondListener);

    ASSERT_EQ(first.Start(20, TRUE), TRUE);
    ASSERT_EQ(second.Start(20, TRUE), TRUE);
    EXPECT_NE(first.m_nTimerId, second.m_nTimerId);
    EXPECT_EQ(g_timerMap.GetCount(), 2);

    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return firstListener.GetCount() == 1 && secondListener.GetCount() == 1; }));
    RunEventLoopFor(60);
    EXPECT_EQ(firstListener.GetCount(), 1);
    EXPECT_EQ(secondListener.GetCount(), 1);
    // Both one-shots have fired, so the registry is empty again.
    EXPECT_EQ(g_timerMap.GetCount(), 0);
}

} // namespace
