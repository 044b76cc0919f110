// The timer service on the manual clock: the contracts it keeps on the real clock, with every
// moment in the test's hands.
#include "platform/TimerClock.h"
#include "EventLoop.h"
#include "platform/TimerService.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// One delivery as the timer procedure saw it: the timer's identifier and the clock time passed
// with it.
struct Expiry {
    UINT_PTR id;
    DWORD time;
    bool operator==(const Expiry&) const = default;
    friend void PrintTo(const Expiry& e, std::ostream* os) {
        *os << "timer " << e.id << " at " << e.time;
    }
};

// Shared with RecordingProc, which has no context argument; SetUp clears them before each test.
std::vector<Expiry> g_clockExpiries;
std::vector<const char*> g_order;
bool g_killInsideOnClock = false;

void RecordingProc(HWND, UINT message, UINT_PTR id, DWORD time) {
    EXPECT_EQ(message, WM_TIMER);
    EXPECT_EQ(time, TimerClockNow()) << "the procedure runs with the clock at its moment";
    g_clockExpiries.push_back({id, time});
    g_order.push_back("expiry");
    // When set, each timer kills itself at its first expiry, so a repeating timer is seen only
    // once.
    if (g_killInsideOnClock) {
        EXPECT_EQ(KillTimer(nullptr, id), TRUE);
    }
}

class ManualClock : public testing::Test {
protected:
    void SetUp() override {
        g_clockExpiries.clear();
        g_order.clear();
        g_killInsideOnClock = false;
        // Fails when a timer is still set, since the service will not switch clocks under a
        // running timer.
        ASSERT_TRUE(UseManualTimerClock());
    }
    void TearDown() override {
        // Kills every timer the test set before switching back, which would be refused while any
        // still runs.
        for (UINT_PTR id : m_timers)
            KillTimer(nullptr, id);
        EXPECT_TRUE(UseRealTimerClock());
    }
    UINT_PTR Set(UINT ms) {
        const UINT_PTR id = SetTimer(nullptr, 0, ms, RecordingProc);
        EXPECT_GT(id, 0u);
        m_timers.push_back(id);
        return id;
    }

    std::vector<UINT_PTR> m_timers;
};

TEST_F(ManualClock, StartsAtZeroAndStandsStillWhileRealTimePasses) {
    EXPECT_EQ(TimerClockNow(), 0u);
    Set(20);
    RunEventLoopFor(60);
    EXPECT_EQ(TimerClockNow(), 0u);
    EXPECT_TRUE(g_clockExpiries.empty());
}

TEST_F(ManualClock, ExpiryComesAtItsMomentAndNotBefore) {
    const UINT_PTR id = Set(10000);
    AdvanceTimerClock(9999);
    EXPECT_TRUE(g_clockExpiries.empty());
    AdvanceTimerClock(1);
    EXPECT_EQ(g_clockExpiries, (std::vector<Expiry>{{id, 10000}}));
    EXPECT_EQ(TimerClockNow(), 10000u);
}

TEST_F(ManualClock, RepeatingTimersFireAsOftenAsTheyFallDueInTimeOrder) {
    const UINT_PTR a = Set(100);
    const UINT_PTR b = Set(150);
    // Up to 350, a falls due at 100, 200 and 300 and b at 150 and 300: five expiries in all, and
    // none at 350 itself.
    AdvanceTimerClock(350);
    // At 300 both are due: b was armed again at 150, before a was at 200.
    EXPECT_EQ(g_clockExpiries,
              (std::vector<Expiry>{{a, 100}, {b, 150}, {a, 200}, {b, 300}, {a, 300}}));
    EXPECT_EQ(TimerClockNow(), 350u);
}

TEST_F(ManualClock, RestartInPlaceKeepsTheIdentifierAndCountsFromTheRestart) {
    const UINT_PTR id = Set(100);
    // Restarted at 60, the timer is next due at 160, not at 100.
    AdvanceTimerClock(60);
    EXPECT_EQ(SetTimer(nullptr, id, 100, RecordingProc), id);
    AdvanceTimerClock(99);
    EXPECT_TRUE(g_clockExpiries.empty()) << "fired at the first start's moment";
    AdvanceTimerClock(1);
    EXPECT_EQ(g_clockExpiries, (std::vector<Expiry>{{id, 160}}));
}

TEST_F(ManualClock, ExpiriesComeThroughTheEventLoopAfterWhatWasWaitingThere) {
    Set(100);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { g_order.push_back("posted"); }, Qt::QueuedConnection);
    AdvanceTimerClock(100);
    EXPECT_EQ(g_order, (std::vector<const char*>{"posted", "expiry"}));
}

TEST_F(ManualClock, TimerKilledInsideItsOwnProcedureStops) {
    g_killInsideOnClock = true;
    const UINT_PTR id = Set(100);
    // 1000 ms would cover ten periods of a 100 ms timer, yet only the first expiry comes.
    AdvanceTimerClock(1000);
    EXPECT_EQ(g_clockExpiries, (std::vector<Expiry>{{id, 100}}));
}

TEST_F(ManualClock, HeldExpiriesWaitForTheLastReleaseOnePerTimer) {
    const UINT_PTR id = Set(100);
    HoldTimerExpiries();
    HoldTimerExpiries();
    // Three periods pass while held, yet a single expiry per timer is delivered after release,
    // stamped with the clock's time then, 350.
    AdvanceTimerClock(350);
    EXPECT_EQ(TimerClockNow(), 350u) << "the clock moves while expiries are held";
    ReleaseTimerExpiries();
    RunEventLoopFor(20);
    EXPECT_TRUE(g_clockExpiries.empty()) << "one hold is still in place";
    ReleaseTimerExpiries();
    EXPECT_TRUE(g_clockExpiries.empty()) << "delivered from the loop, not from inside the release";
    RunEventLoopFor(20);
    EXPECT_EQ(g_clockExpiries, (std::vector<Expiry>{{id, 350}}));
    // Next due at 400: the extra 50 ms reaches it and adds one expiry.
    AdvanceTimerClock(50);
    EXPECT_EQ(g_clockExpiries.size(), 2u) << "the timer goes on repeating from where it was";
}

TEST_F(ManualClock, KilledTimersHeldExpiryIsNeverDelivered) {
    const UINT_PTR killed = Set(100);
    const UINT_PTR kept = Set(100);
    HoldTimerExpiries();
    AdvanceTimerClock(100);
    EXPECT_EQ(KillTimer(nullptr, killed), TRUE);
    ReleaseTimerExpiries();
    RunEventLoopFor(20);
    EXPECT_EQ(g_clockExpiries, (std::vector<Expiry>{{kept, 100}}));
}

TEST_F(ManualClock, ClocksAreNotSwitchedUnderARunningTimer) {
    const UINT_PTR id = Set(100);
    // Both switches are refused while id runs, and the manual clock keeps its count, so the expiry
    // still comes at 100.
    EXPECT_FALSE(UseRealTimerClock());
    EXPECT_FALSE(UseManualTimerClock()) << "nor restarted at 0";
    AdvanceTimerClock(100);
    EXPECT_EQ(g_clockExpiries, (std::vector<Expiry>{{id, 100}}));
}

TEST(RealClock, IsNotMovedByTheTest) {
    g_clockExpiries.clear();
    // A minute-long timer on the real clock: AdvanceTimerClock must not bring it due, and the
    // clock moves only by the few milliseconds of real time spent.
    const UINT_PTR id = SetTimer(nullptr, 0, 60000, RecordingProc);
    ASSERT_GT(id, 0u);
    const ULONGLONG before = TimerClockNow();
    AdvanceTimerClock(60000);
    RunEventLoopFor(20);
    EXPECT_TRUE(g_clockExpiries.empty());
    EXPECT_LT(TimerClockNow() - before, 60000u);
    KillTimer(nullptr, id);
}

} // namespace
