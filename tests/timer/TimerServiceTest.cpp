// The platform's window-less timers, used directly.
#include "platform/TimerService.h"
#include "EventLoop.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Expiries counted per identifier by CountingProc; SetUp clears it, because globals outlive a
// single test.
std::map<UINT_PTR, int> g_expiries;
// When set, the procedure kills its own timer on its first expiry.
bool g_killInside = false;

void CountingProc(HWND, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(message, WM_TIMER);
    ++g_expiries[id];
    if (g_killInside) {
        // The kill runs inside the timer's own procedure and must succeed there.
        EXPECT_EQ(KillTimer(nullptr, id), TRUE);
    }
}

class TimerService : public testing::Test {
protected:
    void SetUp() override {
        g_expiries.clear();
        g_killInside = false;
    }
};

TEST_F(TimerService, RestartOfARunningTimerKeepsItsIdentifier) {
    // Starts with a minute-long period so that any expiry seen later can only come from the
    // shorter period set next.
    const UINT_PTR id = SetTimer(nullptr, 0, 60000, CountingProc);
    ASSERT_GT(id, 0u);
    // SetTimer on a running identifier returns that same identifier and takes the new period of 20
    // ms.
    EXPECT_EQ(SetTimer(nullptr, id, 20, CountingProc), id);
    EXPECT_TRUE(RunEventLoopUntil([&] { return g_expiries[id] >= 2; }));
    EXPECT_EQ(KillTimer(nullptr, id), TRUE);
    // A second kill of the same identifier finds no timer and returns FALSE.
    EXPECT_EQ(KillTimer(nullptr, id), FALSE);
}

TEST_F(TimerService, UnknownIdentifierGetsANewTimer) {
    const UINT_PTR first = SetTimer(nullptr, 0, 60000, CountingProc);
    ASSERT_GT(first, 0u);
    ASSERT_EQ(KillTimer(nullptr, first), TRUE);
    // The killed identifier no longer names a timer, so this creates one.
    const UINT_PTR second = SetTimer(nullptr, first, 60000, CountingProc);
    ASSERT_GT(second, 0u);
    const UINT_PTR third = SetTimer(nullptr, 0, 60000, CountingProc);
    // A fresh timer must not reuse the identifier just handed out again.
    EXPECT_NE(third, second);
    KillTimer(nullptr, second);
    KillTimer(nullptr, third);
}

TEST_F(TimerService, TimerKilledInsideItsOwnProcedureStops) {
    g_killInside = true;
    const UINT_PTR id = SetTimer(nullptr, 0, 10, CountingProc);
    ASSERT_GT(id, 0u);
    ASSERT_TRUE(RunEventLoopUntil([&] { return g_expiries[id] > 0; }));
    // Sixty more milliseconds, about six periods of 10 ms, still bring no second expiry.
    RunEventLoopFor(60);
    EXPECT_EQ(g_expiries[id], 1);
}

TEST_F(TimerService, HeldRepeatingTimerDeliversOneExpiryPerRelease) {
    HoldTimerExpiries();
    // Holds nest: two holds need two releases before any expiry is delivered.
    HoldTimerExpiries();
    const UINT_PTR id = SetTimer(nullptr, 0, 10, CountingProc);
    ASSERT_GT(id, 0u);
    RunEventLoopFor(60);
    ReleaseTimerExpiries();
    RunEventLoopFor(30);
    EXPECT_EQ(g_expiries[id], 0) << "one hold is still in place";
    ReleaseTimerExpiries();
    EXPECT_EQ(g_expiries[id], 0) << "delivered from the loop, not from inside the release";
    EXPECT_TRUE(RunEventLoopUntil([&] { return g_expiries[id] >= 2; }));
    KillTimer(nullptr, id);
}

// A window handle, here the value 1, is refused: SetTimer returns 0 and KillTimer FALSE; a null
// procedure is refused as well.
TEST_F(TimerService, WindowTimersAreNotOffered) {
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_EQ(SetTimer(window, 0, 10, CountingProc), 0u);
    EXPECT_EQ(KillTimer(window, 1), FALSE);
    EXPECT_EQ(SetTimer(nullptr, 0, 10, nullptr), 0u);
}

} // namespace
