// Expiries on the real event loop: one-shot and repeating runs, and expiries that must be dropped.
#include "EventLoop.h"
#include "RecordingListener.h"
#include "platform/TimerService.h"
#include "timer/TimerMap.h"
#include "timer/TimerProc.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each test here works on the fixture's timer and listener members and on the global registry
// g_timerMap.
class TimerExpiry : public ListenedTimerTest {};

// A snapshot taken inside the listener, so a test checks the timer as it stood during the delivery
// and not after the event loop has moved on.
struct StateSeen {
    UINT timerId;
    int elapse;
    int entries;
};

// Reads the timer's identifier, its current period and the number of registry entries at the
// moment of the call.
StateSeen SeenBy(CNotifyTimer* timer) {
    return {timer->m_nTimerId, timer->GetElapse(), g_timerMap.GetCount()};
}

TEST_F(TimerExpiry, OneShotFiresOnceAlreadyStopped) {
    std::vector<StateSeen> seen;
    listener.m_onTimeout = [&](CNotifyTimer* t, WORD) { seen.push_back(SeenBy(t)); };

    ASSERT_EQ(timer.Start(20, TRUE), TRUE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return listener.GetCount() > 0; }));
    // Runs on after the first delivery, so a second expiry of the one-shot would have time to
    // arrive and be counted.
    RunEventLoopFor(100);

    ASSERT_EQ(seen.size(), 1u);
    // During its only delivery the one-shot has already been stopped: no identifier, period 0 and
    // no registry entry.
    EXPECT_EQ(seen[0].timerId, 0u);
    EXPECT_EQ(seen[0].elapse, 0);
    EXPECT_EQ(seen[0].entries, 0);
    // The accepted period is kept after the stop, which is what a later Start with a negative
    // period falls back on.
    EXPECT_EQ(timer.m_nLastElapse, 20);
}

// Start(-1, TRUE) from inside the delivery rearms the one-shot with the last accepted period of 15
// ms.
TEST_F(TimerExpiry, ListenerMayArmTheOneShotAgain) {
    listener.m_onTimeout = [&](CNotifyTimer* t, WORD) {
        // Rearms on the first two deliveries only; with the expected total of three, the third
        // delivery ends the chain.
        if (listener.GetCount() < 3) {
            EXPECT_EQ(t->Start(-1, TRUE), TRUE);
        }
    };

    ASSERT_EQ(timer.Start(15, TRUE), TRUE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return listener.GetCount() == 3; }));
    RunEventLoopFor(80);
    EXPECT_EQ(listener.GetCount(), 3);
    EXPECT_EQ(timer.m_nTimerId, 0u);
    EXPECT_EQ(g_timerMap.GetCount(), 0);
}

// While a repeating timer runs, every delivery sees the same identifier, the 15 ms period and
// exactly one registry entry.
TEST_F(TimerExpiry, RepeatingFiresWhileRunningUntilStopped) {
    std::vector<StateSeen> seen;
    listener.m_onTimeout = [&](CNotifyTimer* t, WORD) { seen.push_back(SeenBy(t)); };

    ASSERT_EQ(timer.Start(15, FALSE), TRUE);
    const UINT id = timer.m_nTimerId;
    ASSERT_TRUE(RunEventLoopUntil([&] { return listener.GetCount() >= 3; }));
    timer.Stop();
    const int count = listener.GetCount();
    RunEventLoopFor(80);

    // Once Stop has run, 80 ms of event loop bring no further delivery.
    EXPECT_EQ(listener.GetCount(), count);
    for (const StateSeen& state : seen) {
        EXPECT_EQ(state.timerId, id);
        EXPECT_EQ(state.elapse, 15);
        EXPECT_EQ(state.entries, 1);
    }
}

TEST_F(TimerExpiry, DestroyedRunningTimerDeliversNothing) {
    // The optional lets the test destroy a running timer at a chosen point while the fixture's
    // listener lives on.
    std::optional<CNotifyTimer> doomed(std::in_place);
    doomed->AddListener(&listener);
    ASSERT_EQ(doomed->Start(10, FALSE), TRUE);
    const UINT id = doomed->m_nTimerId;

    doomed.reset();
    // Destruction alone removes the registry entry, with no Stop called first.
    EXPECT_EQ(g_timerMap.GetCount(), 0);
    RunEventLoopFor(60);
    // An expiry the system queued before the destruction.
    TimerProc(nullptr, WM_TIMER, id, 0);
    // The stale identifier finds no registry entry, so the listener hears nothing.
    EXPECT_EQ(listener.GetCount(), 0);
}

TEST_F(TimerExpiry, ExpiryQueuedBeforeStopIsDropped) {

    HoldTimerExpiries();
    ASSERT_EQ(timer.Start(10, FALSE), TRUE);
    const UINT id = timer.m_nTimerId;
    // While the hold stands, the 10 ms timer comes due several times without any delivery.
    RunEventLoopFor(60);
    timer.Stop();
    ReleaseTimerExpiries();
    RunEventLoopFor(60);
    // A direct call with the stopped identifier also reaches nobody.
    TimerProc(nullptr, WM_TIMER, id, 0);

    EXPECT_EQ(listener.GetCount(), 0);
}

TEST_F(TimerExpiry, HeldExpiryArrivesOnceAfterTheHoldEnds) {

    HoldTimerExpiries();
    ASSERT_EQ(timer.Start(10, TRUE), TRUE);
    RunEventLoopFor(80);
    EXPECT_EQ(listener.GetCount(), 0);
    ReleaseTimerExpiries();

    ASSERT_TRUE(RunEventLoopUntil([&] { return listener.GetCount() > 0; }));
    RunEventLoopFor(60);
    EXPECT_EQ(listener.GetCount(), 1);
}

TEST_F(TimerExpiry, ExpiryOfAnUnknownIdentifierIsHarmless) {
    // A period of a minute keeps the real expiry out of the test's time.
    ASSERT_EQ(timer.Start(60000, FALSE), TRUE);

    // Zero, the identifier after this timer's own and the largest 32-bit value: none has a
    // registry entry, so nothing is delivered.
    for (UINT_PTR id : {UINT_PTR{0}, UINT_PTR{timer.m_nTimerId} + 1, UINT_PTR{0xFFFFFFFFu}})
        TimerProc(nullptr, WM_TIMER, id, 0);
    EXPECT_EQ(listener.GetCount(), 0);
}

} // namespace
