// The lines kept on a terminal for the routers in progress: what is drawn, and what erases it.
#include "cli/LiveLines.h"

#include <gtest/gtest.h>

namespace {

TEST(LiveLines, DrawsOneLinePerRouterInOrderThenTheLastAndErasesExactlyThose) {
    CLiveLines lines;
    EXPECT_EQ(lines.Erase(), "");
    lines.Set("a", "127.0.0.2  connecting");
    lines.Set("b", "127.0.0.3  logging in");
    lines.SetLast("0 of 2 done");
    EXPECT_EQ(lines.Draw(80, 24), "127.0.0.2  connecting\n127.0.0.3  logging in\n0 of 2 done");
    // Back to the first line drawn, then everything below it.
    EXPECT_EQ(lines.Erase(), "\r\033[2A\033[J");
    EXPECT_EQ(lines.Erase(), "");

    lines.Set("a", "127.0.0.2  50%");
    lines.Remove("b");
    EXPECT_EQ(lines.Draw(80, 24), "127.0.0.2  50%\n0 of 2 done");
    EXPECT_EQ(lines.Erase(), "\r\033[1A\033[J");
}

TEST(LiveLines, FitTheTerminalCuttingLinesAndCountingWhatDoesNotFit) {
    CLiveLines lines;
    for (int i = 0; i < 5; ++i)
        lines.Set(std::to_string(i), "router " + std::to_string(i) + " with a long line");
    lines.SetLast("totals");
    // Four rows: two routers, the count of the rest, the totals; nine columns keep eight.
    EXPECT_EQ(lines.Draw(9, 4), "router 0\nrouter 1\n... and \ntotals");
    EXPECT_EQ(lines.Erase(), "\r\033[3A\033[J");
}

TEST(LiveLines, ASingleLineIsRedrawnInPlace) {
    CLiveLines lines;
    lines.Set("a", "127.0.0.2 [###...]");
    EXPECT_EQ(lines.Draw(80, 24), "127.0.0.2 [###...]");
    EXPECT_EQ(lines.Erase(), "\r\033[J");
}

} // namespace
