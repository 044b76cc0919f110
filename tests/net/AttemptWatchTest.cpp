// An owner's record of its attempt: reports are taken while it runs, and one that comes after
// its end is counted, never taken.
#include "net/AttemptWatch.h"

#include <gtest/gtest.h>

TEST(AttemptWatch, TakesReportsOnlyWhileTheAttemptRunsAndCountsTheLateOnes) {
    CAttemptWatch watch;
    EXPECT_FALSE(watch.Take()) << "a report before any attempt";
    EXPECT_EQ(watch.GetLateReports(), 1);

    watch.Begin();
    EXPECT_TRUE(watch.Take());
    EXPECT_TRUE(watch.Take());
    EXPECT_TRUE(watch.End());
    EXPECT_FALSE(watch.End()) << "a second end of the same attempt";
    EXPECT_FALSE(watch.Take());
    EXPECT_FALSE(watch.Take());
    EXPECT_EQ(watch.GetLateReports(), 3);

    watch.Begin();
    EXPECT_TRUE(watch.IsOpen());
    EXPECT_TRUE(watch.Take()) << "the next attempt";
    EXPECT_EQ(watch.GetLateReports(), 3);
}
