// The summary an update resumes from: which routers count as finished, and every kind of file
// that is refused with a reason naming it.
#include "ProgramRun.h"

#include "cli/EarlierRun.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

namespace {

// Summary writes this size and digest into each file's image section, so by default the file
// matches the image the reader is given.
const CFirmwareIdentity kImage = {1720313, std::string(64, 'a'), true};

nlohmann::json Router(const std::string& address, const std::string& outcome,
                      nlohmann::json backAfter = nullptr) {
    // Only a finished outcome carries bytes and blocks; gone_after is set to 1.5 only when
    // back_after is given.
    return {{"address", address},
            {"outcome", outcome},
            {"reason", nullptr},
            {"error", nullptr},
            {"bytes", outcome == "finished" ? 1720313 : 0},
            {"blocks", outcome == "finished" ? 420 : 0},
            {"seconds", 0.41},
            {"retransmissions", 0},
            {"started", "2026-12-13T03:00:58.290Z"},
            {"ended", "2026-12-13T03:00:59.314Z"},
            {"back_after", backAfter},
            {"gone_after", backAfter.is_null() ? nlohmann::json(nullptr) : nlohmann::json(1.5)},
            {"log_error", nullptr}};
}

nlohmann::json Summary(const std::string& state, nlohmann::json routers,
                       const std::string& sha256 = kImage.strSha256) {
    // The digest defaults to kImage's so that only a case passing another one is an image
    // mismatch.
    return {{"image", {{"size", 1720313}, {"sha256", sha256}, {"test_image", true}}},
            {"run",
             {{"state", state},
              {"started", "2026-12-13T03:00:58.276Z"},
              {"ended", nullptr},
              {"exit_status", nullptr},
              {"signal", nullptr},
              {"log_error", nullptr}}},
            {"routers", routers}};
}

// One of each outcome, and the earlier run's own resumed routers.
const nlohmann::json kEveryOutcome = nlohmann::json::array({
    Router("127.0.0.2", "finished", 4.25),
    Router("127.0.0.3", "finished"),
    Router("127.0.0.4", "already_finished", 12.0),
    Router("127.0.0.5", "failed"),
    Router("127.0.0.6", "interrupted"),
    Router("127.0.0.7", "running"),
    Router("127.0.0.8", "pending"),
    Router("127.0.0.9", "skipped"),
    Router("127.0.0.10", "not_back"),
});

std::vector<std::string> Addresses(const CEarlierRun& earlier) {
    std::vector<std::string> addresses;
    // Kept in the order the reader stored them, so comparisons below also check that order.
    for (const CRouterResult& result : earlier.finished)
        addresses.push_back(result.m_strAddress);
    return addresses;
}

TEST(EarlierRun, FinishedRoutersAreTakenFromARunInAnyState) {
    // The run's state does not matter: finished and already_finished routers count in all four,
    // every other outcome never does.
    for (const char* state : {"starting", "running", "ended", "interrupted"}) {
        SCOPED_TRACE(state);
        const std::string path = TempPath(std::string("earlier-") + state + ".json");
        WriteFile(path, Summary(state, kEveryOutcome).dump(2) + "\n");
        CEarlierRun earlier;
        std::string why;
        ASSERT_TRUE(ReadEarlierRun(path, kImage, false, earlier, why)) << why;
        EXPECT_TRUE(earlier.bFound);
        EXPECT_EQ(earlier.strState, state);
        EXPECT_EQ(Addresses(earlier),
                  (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));

        // Waiting for restarts, only those seen back count.
        ASSERT_TRUE(ReadEarlierRun(path, kImage, true, earlier, why)) << why;
        EXPECT_EQ(Addresses(earlier), (std::vector<std::string>{"127.0.0.2", "127.0.0.4"}));
        // What that run recorded goes on into this run's summary.
        const CRouterResult& first = earlier.finished.front();
        EXPECT_EQ(first.m_strEnded, "2026-12-13T03:00:59.314Z");
        EXPECT_EQ(first.m_strStarted, "2026-12-13T03:00:58.290Z");
        EXPECT_EQ(first.m_nBytes, 1720313u);
        EXPECT_EQ(first.m_nBlocks, 420u);
        EXPECT_DOUBLE_EQ(first.m_dBackAfter, 4.25);
        EXPECT_DOUBLE_EQ(first.m_dGoneAfter, 1.5);
        EXPECT_TRUE(first.m_strReason.empty());
    }
}

TEST(EarlierRun, NoSummaryYetIsARunThatFinishedNothing) {
    CEarlierRun earlier;
    std::string why;
    // A path that was never written is not an error: the read succeeds with bFound false and
    // nothing finished.
    ASSERT_TRUE(ReadEarlierRun(TempPath("never-written.json"), kImage, false, earlier, why)) << why;
    EXPECT_FALSE(earlier.bFound);
    EXPECT_TRUE(earlier.finished.empty());
}

struct RefusedCase {
    const char* name;
    // What lies at the path: a file's text, or one of "@folder", "@fifo", "@link".
    std::string content;
    // The test prefixes this with the path, so each reason must name the file.
    std::string reason; // after "cannot resume from PATH: it "
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.name;
}

std::string Cut(const std::string& text) {
    // Half of a valid dump always ends inside an open object, so it can never parse.
    return text.substr(0, text.size() / 2);
}

// AnotherImage expects both digests cut to 16 characters; ALink points at a valid summary, so only
// the link itself can be the cause of refusal.
const RefusedCase kRefused[] = {
    {"Empty", "", "is empty"},
    {"CutOff", Cut(Summary("running", kEveryOutcome).dump(2)), "is cut off or is not JSON"},
    {"NotJson", "127.0.0.2 finished\n", "is cut off or is not JSON"},
    {"SomethingElsesJson", "{\"from\": \"an earlier run\"}\n",
     "is not a summary of movaran update (no image, run and routers in it)"},
    {"AList", "[1, 2, 3]", "is not a summary of movaran update (no image, run and routers in it)"},
    {"UnknownRunState", Summary("paused", kEveryOutcome).dump(),
     "is not a summary of movaran update (its image, run or routers are not as movaran writes "
     "them)"},
    {"RoutersNotAList", Summary("ended", nlohmann::json::object()).dump(),
     "is not a summary of movaran update (its image, run or routers are not as movaran writes "
     "them)"},
    {"RouterWithoutAnAddress",
     Summary("ended", nlohmann::json::array({{{"outcome", "finished"}}})).dump(),
     "is not a summary of movaran update (a router without its address or outcome)"},
    {"AnotherImage", Summary("ended", kEveryOutcome, std::string(64, 'b')).dump(),
     "records a run with another image (SHA-256 bbbbbbbbbbbbbbbb...), not the one this program "
     "carries (aaaaaaaaaaaaaaaa...)"},
    {"AFolder", "@folder", "is not a regular file, so it holds no earlier run"},
    {"AFifo", "@fifo", "is not a regular file, so it holds no earlier run"},
    {"ALink", "@link", "is a symbolic link, not a summary"},
};

class EarlierRunRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(EarlierRunRefused, WithAReasonNamingTheFile) {
    const RefusedCase& c = GetParam();
    // Each case has its own path, so a folder or FIFO made by one case never meets another's file.
    const std::string path = TempPath(std::string("refused-") + c.name);
    // Folder, FIFO and link are created with ASSERT, so a setup failure stops the case instead of
    // testing the wrong thing.
    if (c.content == "@folder") {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    } else if (c.content == "@fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (c.content == "@link") {
        const std::string target = TempPath("link-target.json");
        WriteFile(target, Summary("ended", kEveryOutcome).dump());
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    } else {
        WriteFile(path, c.content);
    }
    CEarlierRun earlier;
    std::string why;
    EXPECT_FALSE(ReadEarlierRun(path, kImage, false, earlier, why));
    // why must be this exact sentence, path included, and the read must fail.
    EXPECT_EQ(why, "cannot resume from " + path + ": it " + c.reason);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlierRunRefused, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
