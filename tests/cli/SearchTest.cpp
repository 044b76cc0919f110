// `movaran search` in a network namespace of the test's own: the program on this side of a
// veth link, qrv508-sim on the far side, reachable only by broadcast. Nothing leaves the
// namespace, and the test refuses to run in the machine's own.
#include "ProgramRun.h"

#include "tests/support/OwnNetwork.h"
#include "tests/support/PeerHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

namespace {

// out must match stdout exactly, while errPart need only appear somewhere in stderr.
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

// A router answer prints its address and gives status 0. A non-matching answer is reported but
// still ends in "none answered". No answer at all gives only the timeout line.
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
    // Every case, even one with no answer, sends exactly one probe.
    EXPECT_EQ(JsonNumber(json, "probes"), 1) << json;
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchFromTheCommandLine, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Three routers, each behind a link of its own: `search --all` lists them all, and plain
// `search` the first, counting the others.
struct SearchAllCase {
    const char* name;
    std::vector<std::string> args;
};

class SearchForMany : public testing::TestWithParam<SearchAllCase> {};

TEST_P(SearchForMany, ListsEveryRouterThatAnsweredOrCountsTheOthers) {
    const SearchAllCase& c = GetParam();
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    std::vector<std::unique_ptr<PeerHost>> hosts;
    std::set<std::string> routers;
    // Each of the three routers has its own veth pair and subnet. routers collects the addresses
    // that should be found.
    for (int i = 1; i <= 3; ++i) {
        const std::string net = "192.168." + std::to_string(i) + ".";
        const std::string ours = "lan" + std::to_string(i);
        ASSERT_TRUE(AddLink(ours, ours + "p", net + "5/24", false, &why)) << why;
        hosts.push_back(
            std::make_unique<PeerHost>(ours + "p", net + "1/24", std::vector<std::string>{}));
        ASSERT_TRUE(hosts.back()->Start(&why)) << why;
        routers.insert(net + "1");
    }
    const ProgramResult result = RunProgram(c.args);
    for (const auto& host : hosts)
        EXPECT_EQ(JsonNumber(host->Finish(), "probes"), 1);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::istringstream out(result.out);
    std::vector<std::string> printed;
    for (std::string line; std::getline(out, line);)
        printed.push_back(line);
    // More than one arg means --all. The size check catches duplicates that the set comparison
    // would hide.
    if (c.args.size() > 1) {
        EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()), routers) << result.out;
        EXPECT_EQ(printed.size(), 3u) << result.out;
    } else {
        // Plain search prints one of the three routers and counts the other two on stderr.
        ASSERT_EQ(printed.size(), 1u) << result.out;
        EXPECT_EQ(routers.count(printed[0]), 1u) << result.out;
        EXPECT_NE(result.err.find("movaran: 2 other routers answered too; search --all lists "
                                  "them all\n"),
                  std::string::npos)
            << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchForMany,
                         testing::Values(SearchAllCase{"All", {"search", "--all"}},
                                         SearchAllCase{"First", {"search"}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Searches whose probes cannot leave the machine say so, not that no router answered.
struct UnsentCase {
    const char* name;
    std::vector<std::string> setup; // commands after the link lan0 (192.168.1.5/24) is made
    bool link;                      // whether to make it at all
    // The text after "could leave this machine: " in the expected error.
    std::string reason;
};

std::ostream& operator<<(std::ostream& out, const UnsentCase& c) {
    return out << c.name;
}

// The three cases are: no link made at all; a link whose far end is down, so it has no carrier;
// and an nft rule dropping every outgoing UDP datagram to port 69, so each probe send is refused.
const UnsentCase kUnsentCases[] = {
    {"NoInterfaceUp", {}, false, "no network interface is up"},
    {"CablePulled",
     {"ip link set lan0p down"},
     true,
     "no network interface has a link (is the cable plugged in?)"},
    {"EverySendRefused",
     {"nft add table ip guard",
      "nft add chain ip guard out '{ type filter hook output priority 0; }'",
      "nft add rule ip guard out udp dport 69 drop"},
     true,
     "operation not permitted"},
};

class SearchWithNothingSent : public testing::TestWithParam<UnsentCase> {};

TEST_P(SearchWithNothingSent, SaysNoProbeCouldLeave) {
    const UnsentCase& c = GetParam();
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    if (c.link) {
        ASSERT_TRUE(AddLink("lan0", "lan0p", "192.168.1.5/24", false, &why)) << why;
    }
    for (const std::string& command : c.setup) {
        std::string output;
        // The command's output is shown if it fails, and the test stops there.
        ASSERT_TRUE(Shell(command, &output)) << command << ": " << output;
    }

    const ProgramResult result = RunProgram({"search"});

    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "");
    // stderr must be exactly this one line, with no "no router answered" message after it.
    EXPECT_EQ(result.err, "movaran: no search probe could leave this machine: " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchWithNothingSent, testing::ValuesIn(kUnsentCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
