// The status line through a search over a veth link to the simulated router: searching, then
// the router found or nobody answering. The log stays what the search writes.
#include "SearchWindow.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/PeerHost.h"

#include "tests/support/StatusTrace.h"

#include <gtest/gtest.h>

#include <vector>

using namespace movaran::test;

namespace {

// One row: simOptions go to the simulated router's command line, outcome is the last status text,
// warning is whether it shows as a warning, and log is the exact log once the search ends.
struct SearchCase {
    const char* name;
    std::vector<std::string> simOptions;
    const char* outcome;
    bool warning;
    const char* log;
};

// Lets gtest name a failing case by its name instead of printing its bytes.
std::ostream& operator<<(std::ostream& out, const SearchCase& c) {
    return out << c.name;
}

const SearchCase kSearchCases[] = {
    {"RouterFound",
     {"--probe-answer", "router"},
     "Router found at 192.168.1.1.",
     false,
     "192.168.1.1 have been found.\r\n"},
    {"NobodyAnswers", {"--probe-answer", "none"}, "No router answered the search.", true, ""},
};

class SearchStatus : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchStatus, SaysSearchingThenTheOutcome) {
    const SearchCase& c = GetParam();
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    ASSERT_TRUE(AddLink("lan0", "lan0p", "192.168.1.5/24", false, &why)) << why;
    PeerHost host("lan0p", "192.168.1.1/24", c.simOptions);
    ASSERT_TRUE(host.Start(&why)) << why;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        StatusTrace trace(window);
        FillBeforeSearch(dlg, window);
        PressSearch(window);
        // Checked right after the click, before any event loop runs, so this text must be set
        // synchronously by the click.
        EXPECT_EQ(StatusOf(window).text, "Searching for a router...");
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000));
        // The trace keeps every status text in order, so these two alone means no other status
        // appeared in between.
        EXPECT_EQ(trace.Texts(),
                  (std::vector<std::string>{"Searching for a router...", c.outcome}));
        EXPECT_EQ(trace.Last().warning, c.warning);
        EXPECT_FALSE(trace.Last().progressShown);
        EXPECT_EQ(Log(window), c.log);
    });
    // The router is stopped only after the modal run returns; its report is not examined here.
    host.Finish();
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchStatus, testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
