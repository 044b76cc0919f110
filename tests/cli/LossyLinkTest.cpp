// `movaran update` over links that lose datagrams: how long a transfer holds on, what it is told
// when it gives up, and what the operator learns about the packets it sent again.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "tests/support/EmbeddedImage.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace lossy_link_test {

struct LossyCase {
    const char* name;
    const char* address;
    std::vector<std::string> simOptions;
    std::vector<std::string> args; // before the address
    std::string reason;            // "" when it finishes
    bool imageArrives;
    // A regular expression for the whole line on resends; "" when nothing was sent again.
    std::string closingLine;
    std::string routerTold; // the text of the ERROR the router got, "" for none
};

std::ostream& operator<<(std::ostream& out, const LossyCase& c) {
    return out << c.name;
}

const std::string kResent = "[0-9]+ packets? (was|were) sent again, after [0-9.]+ s of waiting "
                            "for acknowledgements";
const std::string kHint = "; on a lossy link, --retransmit adaptive sends again sooner";

// The router answers each block late every 2 s where its last answer was lost, and never gives
// up first.
const LossyCase kCases[] = {
    {"AdaptiveCrossesTwoPercentLossEachWay",
     "127.0.72.1",
     {"--loss-in", "0.02", "--loss-out", "0.02", "--seed", "27"},
     {"--retransmit", "adaptive"},
     "",
     true,
     "127\\.0\\.72\\.1: " + kResent,
     ""},
    {"LastAcknowledgementLostMayHaveTheWholeImage",
     "127.0.72.2",
     {"--drop-out", "ack:420x1000", "--resend-ms", "2000", "--resend-limit", "100"},
     {"--stall-timeout", "11"},
     "no acknowledgement for 11 s (419 blocks acknowledged); only the last block's "
     "acknowledgement is missing: the router may already hold the whole image",
     true,
     "127\\.0\\.72\\.2: " + kResent + kHint,
     ""},
    {"ResentOacksNeitherHoldOffTheLimitNorUndoTheCount",
     "127.0.72.3",
     {"--drop-in", "data:5x1000", "--resend-oack", "--resend-ms", "2000", "--resend-limit", "100"},
     {"--stall-timeout", "11"},
     "no acknowledgement for 11 s (4 blocks acknowledged)",
     false,
     // Each OACK starts the transfer over before a block's wait runs out.
     "",
     "transfer given up: no acknowledgement for 11 s"},
    {"NoBlockAcknowledgedPointsAtFragments",
     "127.0.72.4",
     {"--drop-in", "data:1x1000", "--resend-ms", "2000", "--resend-limit", "100"},
     {"--stall-timeout", "11", "--retransmit", "adaptive"},
     "no acknowledgement for 11 s (0 blocks acknowledged); the router took the write request "
     "but acknowledged no block: a 4096-byte block travels as IP fragments, which something "
     "on the path may drop",
     false,
     "127\\.0\\.72\\.4: " + kResent,
     "transfer given up: no acknowledgement for 11 s"},
};

class LossyLink : public testing::TestWithParam<LossyCase> {};

TEST_P(LossyLink, TellsWhatTheLossCostAndWhyItGaveUp) {
    const LossyCase& c = GetParam();
    ASSERT_TRUE(LoadEmbeddedImage());
    SimProcess router(c.address, c.simOptions);
    std::string why;
    ASSERT_TRUE(router.Start(&why)) << why;
    ProgramRun run;
    run.args = {"update", "--user", "admin"};
    run.args.insert(run.args.end(), c.args.begin(), c.args.end());
    run.args.push_back(c.address);
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    run.timeoutSeconds = 90;
    const ProgramResult result = RunProgram(run);
    const nlohmann::json sim = nlohmann::json::parse(router.Finish(), nullptr, false);

    EXPECT_EQ(result.exitCode, c.reason.empty() ? 0 : 1) << result.err;
    const std::vector<std::string> lines = SummaryLines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    const std::string outcome = c.reason.empty() ? "finished" : "failed: " + c.reason;
    EXPECT_NE(result.err.find(std::string(c.address) + ": " + outcome + "\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(lines[0].find(std::string(c.address) + "  " + outcome + "  "), 0u) << lines[0];
    if (c.closingLine.empty()) {
        EXPECT_EQ(result.err.find("sent again"), std::string::npos) << result.err;
        EXPECT_EQ(lines[0].find(" resent"), std::string::npos) << lines[0];
    } else {
        EXPECT_TRUE(std::regex_search(result.err, std::regex("(^|\n)" + c.closingLine + "\n")))
            << result.err;
        EXPECT_TRUE(
            std::regex_search(lines[0], std::regex(" s  [1-9][0-9]* resent \\([0-9.]+ s\\)$")))
            << lines[0];
    }
    EXPECT_EQ(ImageArrivedWhole(router), c.imageArrives);
    ASSERT_FALSE(sim.is_discarded());
    if (c.routerTold.empty()) {
        EXPECT_TRUE(sim["client_error"].is_null()) << sim.dump();
    } else {
        EXPECT_EQ(sim["client_error"]["code"], 0) << sim.dump();
        EXPECT_EQ(sim["client_error"]["text"], c.routerTold) << sim.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LossyLink, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace lossy_link_test
