// `movaran search` in a network namespace of the test's own: the program on this side of a
// veth link, qrv508-sim on the far side, reachable only by broadcast. Nothing leaves the
// namespace, and the test refuses to run in the machine's own.
#include "ProgramRun.h"

#include "tests/support/OwnNetwork.h"
#include "tests/support/PeerHost.h"

#include <gtest/gtest.h>

namespace {

struct SearchCase {
    const char* name;
    std::vector<std::string> hostOptions;
    int exitCode;
    std::string out;
    std::string errPart;
};

std::ostream& operator<<(std::ostream& out, const SearchCase& c) {
    return out << c.name;
}

const SearchCase kCases[] = {
    {"RouterFound",
     {"--probe-answer", "router"},
     0,
     "192.168.1.1\n",
     "192.168.1.1 have been found.\r\n"},
    {"OnlyANonMatchingServer",
     {"--probe-answer", "error:1"},
     1,
     "",
     "192.168.1.1 no matching.\r\nmovaran: no router answered the search within 10 seconds\n"},
    {"NothingAnswers",
     {"--probe-answer", "none"},
     1,
     "",
     "movaran: no router answered the search within 10 seconds\n"},
};

class SearchFromTheCommandLine : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchFromTheCommandLine, PrintsTheRoutersAddressOrSaysNoneAnswered) {
    const SearchCase& c = GetParam();
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    ASSERT_TRUE(AddLink("lan0", "lan0p", "192.168.1.5/24", false, &why)) << why;
    PeerHost host("lan0p", "192.168.1.1/24", c.hostOptions);
    ASSERT_TRUE(host.Start(&why)) << why;

    const ProgramResult result = RunProgram({"search"});
    const std::string json = host.Finish();

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
    EXPECT_EQ(JsonNumber(json, "probes"), 1) << json;
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchFromTheCommandLine, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
