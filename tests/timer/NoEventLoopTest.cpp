// Without an event loop the timer service cannot run a timer: Start must say so.
#include "timer/NotifyTimer.h"
#include "timer/TimerMap.h"

#include <gtest/gtest.h>

TEST(TimerWithoutEventLoop, FailedSetTimerLeavesTheTimerStopped) {
    CNotifyTimer timer;
    EXPECT_EQ(timer.Start(50, FALSE), FALSE);
    EXPECT_EQ(timer.m_nTimerId, 0u);
    EXPECT_EQ(g_timerMap.GetCount(), 0);
    // The period was accepted before the system refused it.
    EXPECT_EQ(timer.m_nLastElapse, 50);
    EXPECT_EQ(timer.Start(-1, TRUE), FALSE);
    EXPECT_EQ(timer.m_bOneShot, TRUE);
    EXPECT_EQ(timer.m_nTimerId, 0u);
}
