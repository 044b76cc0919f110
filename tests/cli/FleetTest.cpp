// Many routers from one command: side by side, from a list, and a run cut short by a signal.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"
#include "tests/support/RouterLoginText.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sstream>

namespace {

const std::string kLoginStarted = "Connecting ...\r\nLogin ...\r\n";

struct FleetRouter {
    std::string address;
    std::vector<std::string> simOptions;
    std::string reason; // "" when it finishes
};

std::vector<std::unique_ptr<SimProcess>> StartRouters(const std::vector<FleetRouter>& routers) {
    std::vector<std::unique_ptr<SimProcess>> started;
    for (const FleetRouter& router : routers) {
        started.push_back(std::make_unique<SimProcess>(router.address, router.simOptions));
        std::string why;
        EXPECT_TRUE(started.back()->Start(&why)) << why;
    }
    return started;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ManyRouters, RunSideBySideEachWithItsOwnReasonLinesAndLog) {
    ASSERT_TRUE(LoadEmbeddedImage());
    // The login's and the transfer's faults, each on a router of its own; the lossy router
    // asks for a 1 s retransmission so that its losses cost little time.
    const std::vector<FleetRouter> routers = {
        {"127.0.16.1", {}, ""},
        {"127.0.16.2",
         {"--login-mode", "silent"},
         "the router stopped answering during the login (Timeout !!)"},
        {"127.0.16.3", {}, ""},
        {"127.0.16.4", {"--login-mode", "refuse"}, "the router refused the login"},
        {"127.0.16.5",
         {"--error-at", "30", "--error-code", "3", "--error-text", "Disk full"},
         "the router ended the transfer with error 3"},
        {"127.0.16.6", {"--loss-in", "0.01", "--seed", "7", "--oack-timeout", "1"}, ""},
        {"127.0.16.7", {}, ""},
        {"127.0.16.8", {}, ""},
    };
    // The window's logs of the same kinds of router, the reference for the log files.
    const std::string finishedLog = WindowLog("127.0.16.20");
    const std::string refusedLog = WindowLog("127.0.16.21", {"--login-mode", "refuse"}, false);
    const std::string errorLog =
        WindowLog("127.0.16.22",
                  {"--error-at", "30", "--error-code", "3", "--error-text", "Disk full"}, false);

    std::vector<std::unique_ptr<SimProcess>> sims = StartRouters(routers);
    const std::string logDir = TempPath("logs-side-by-side");
    const std::string summaryPath = TempPath("side-by-side.json");
    ProgramRun run;
    run.args = {"update", "--jobs",         "8",        "--user", "admin", "--log-dir",
                logDir,   "--summary-json", summaryPath};
    for (const FleetRouter& router : routers)
        run.args.push_back(router.address);
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    const ProgramResult result = RunProgram(run);
    std::vector<nlohmann::json> simJson;
    for (const auto& sim : sims)
        simJson.push_back(nlohmann::json::parse(sim->Finish(), nullptr, false));

    EXPECT_EQ(result.exitCode, 1) << result.err;
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(summaryPath), nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << ReadFile(summaryPath);
    EXPECT_EQ(summary["run"]["state"], "ended");
    EXPECT_EQ(summary["run"]["exit_status"], 1);
    ASSERT_EQ(summary["routers"].size(), routers.size());
    for (std::size_t i = 0; i < routers.size(); ++i) {
        const FleetRouter& router = routers[i];
        const nlohmann::json& entry = summary["routers"][i];
        SCOPED_TRACE(router.address);
        EXPECT_EQ(entry["address"], router.address);
        EXPECT_EQ(entry["outcome"], router.reason.empty() ? "finished" : "failed");
        if (!router.reason.empty()) {
            EXPECT_EQ(entry["reason"], router.reason);
        }
        EXPECT_EQ(ImageArrivedWhole(*sims[i]), router.reason.empty());
        EXPECT_EQ(simJson[i]["transfers"], router.reason.empty() || i == 4 ? 1 : 0);
        EXPECT_TRUE(entry["started"].is_string());
        EXPECT_TRUE(entry["ended"].is_string());
    }
    // The router's own words with its error code.
    EXPECT_EQ(summary["routers"][4]["error"]["code"], 3);
    EXPECT_EQ(summary["routers"][4]["error"]["text"], "Disk full");
    EXPECT_GT(summary["routers"][5]["retransmissions"], 0) << "the lossy router lost nothing";

    // Nobody waited for the silent router: every other one ended before its 10 s were up.
    const std::size_t silentEnd = result.err.find("127.0.16.2: failed");
    ASSERT_NE(silentEnd, std::string::npos) << result.err;
    for (const FleetRouter& router : routers)
        if (router.address != "127.0.16.2") {
            const std::size_t end = std::min(result.err.find(router.address + ": finished"),
                                             result.err.find(router.address + ": failed"));
            EXPECT_LT(end, silentEnd) << router.address;
        }

    // Every line of standard output names its router.
    for (const std::string& line : Lines(result.out)) {
        const bool named = std::any_of(routers.begin(), routers.end(), [&](const FleetRouter& r) {
            return line.rfind(r.address + ": ", 0) == 0;
        });
        EXPECT_TRUE(named) << "a line of nobody's: " << line;
    }
    // Each router's log, as the window would show it.
    for (const char* address : {"127.0.16.1", "127.0.16.3", "127.0.16.6", "127.0.16.7"})
        EXPECT_EQ(ReadFile(logDir + "/" + address + ".log"), finishedLog) << address;
    EXPECT_EQ(ReadFile(logDir + "/127.0.16.4.log"), refusedLog);
    EXPECT_EQ(ReadFile(logDir + "/127.0.16.5.log"), errorLog);
    EXPECT_EQ(ReadFile(logDir + "/127.0.16.2.log"), kLoginStarted + "Timeout !!\r\n");
}

TEST(ManyRouters, ComeFromAListOnStandardInputEachOnce) {
    ASSERT_TRUE(LoadEmbeddedImage());
    std::vector<std::unique_ptr<SimProcess>> sims =
        StartRouters({{"127.0.16.31", {}, ""}, {"127.0.16.32", {}, ""}});
    ProgramRun run;
    run.args = {"update", "--jobs", "2", "--user", "admin", "--targets", "-"};
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    // As `movaran search --all` prints them, with a comment and a repeat.
    run.stdinText = "# site A\n127.0.16.31\n\n127.0.16.32   # the far end\n127.0.16.31\n";
    const ProgramResult result = RunProgram(run);
    for (const auto& sim : sims)
        sim->Finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("movaran: 127.0.16.31 is given more than once; it is updated once\n"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(ImageArrivedWhole(*sims[0]));
    EXPECT_TRUE(ImageArrivedWhole(*sims[1]));
    EXPECT_EQ(SummaryLines(result.err).size(), 2u) << result.err;
}

// A router slow enough to be caught in the middle of its transfer.
const std::vector<std::string> kSlow = {"--delay-ms", "4"};

class InterruptedRun : public testing::TestWithParam<int> {};

TEST_P(InterruptedRun, EndsCleanlyWithTheSummaryAndCancelsTheTransfersUnderWay) {
    const int signal = GetParam();
    const std::string base = signal == SIGINT ? "127.0.16.4" : "127.0.16.5";
    ASSERT_TRUE(LoadEmbeddedImage());
    // The first is quick and finishes; the second and third are caught in their transfers;
    // the last two never start.
    const std::vector<FleetRouter> routers = {{base + "1", {}, ""},
                                              {base + "2", kSlow, ""},
                                              {base + "3", kSlow, ""},
                                              {base + "4", kSlow, ""},
                                              {base + "5", kSlow, ""}};
    std::vector<std::unique_ptr<SimProcess>> sims = StartRouters(routers);
    const std::string summaryPath = TempPath("interrupted-" + std::to_string(signal) + ".json");
    WriteFile(summaryPath, "{\"from\": \"an earlier run\"}\n");

    ProgramRun run;
    run.args = {"update", "--jobs", "2", "--user", "admin", "--summary-json", summaryPath};
    for (const FleetRouter& router : routers)
        run.args.push_back(router.address);
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    // Progress shows at its own pace: the third is well into its transfer 400 ms after it began.
    run.signalAt = SignalAt{base + "3:   0%", signal, 400};
    const ProgramResult result = RunProgram(run);
    std::vector<nlohmann::json> simJson;
    for (const auto& sim : sims)
        simJson.push_back(nlohmann::json::parse(sim->Finish(), nullptr, false));

    EXPECT_EQ(result.signal, 0) << "killed instead of ending";
    EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(summaryPath), nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << ReadFile(summaryPath);
    EXPECT_FALSE(summary.contains("from")) << "the earlier run's summary is still there";
    EXPECT_EQ(summary["run"]["state"], "interrupted");
    EXPECT_EQ(summary["run"]["signal"], signal == SIGINT ? "SIGINT" : "SIGTERM");
    EXPECT_EQ(summary["run"]["exit_status"], 128 + signal);
    const nlohmann::json& entries = summary["routers"];
    ASSERT_EQ(entries.size(), routers.size());
    EXPECT_EQ(entries[0]["outcome"], "finished");
    EXPECT_TRUE(ImageArrivedWhole(*sims[0]));
    for (std::size_t i : {1u, 2u}) {
        SCOPED_TRACE(routers[i].address);
        EXPECT_EQ(entries[i]["outcome"], "interrupted");
        EXPECT_GT(entries[i]["bytes"], 0);
        EXPECT_LT(entries[i]["bytes"], g_nFirmwareSize);
        EXPECT_TRUE(entries[i]["ended"].is_string());
        // The router heard that the transfer is off, at its transfer port.
        EXPECT_EQ(simJson[i]["client_error"]["code"], 0) << simJson[i].dump();
        EXPECT_EQ(simJson[i]["client_error"]["text"], "transfer cancelled by the operator");
        EXPECT_EQ(simJson[i]["client_error"]["port"], "transfer");
        EXPECT_EQ(simJson[i]["state"], "abandoned");
    }
    for (std::size_t i : {3u, 4u}) {
        EXPECT_EQ(entries[i]["outcome"], "skipped");
        EXPECT_TRUE(entries[i]["started"].is_null());
        EXPECT_EQ(simJson[i]["login"]["connections"], 0);
    }
    EXPECT_NE(result.err.find("Summary:\n"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedRun, testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "SigInt" : "SigTerm");
                         });

// Killed at any moment while routers end one after another, each end rewriting the summary,
// the file is always a whole summary: the earlier run's or this one's, never empty or cut.
TEST(ManyRouters, AKillInTheMiddleOfAWriteNeverLeavesTheSummaryCut) {
    const std::string summaryPath = TempPath("killed.json");
    const std::string earlier = "{\"from\": \"an earlier run\"}\n";
    ProgramRun run;
    // Nothing listens on these: one after the other, each router fails at once and the
    // summary is written again.
    run.args = {"update", "--user", "admin", "--summary-json", summaryPath};
    for (int i = 1; i <= 40; ++i)
        run.args.push_back("127.0.17." + std::to_string(i));
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    int sawThisRun = 0;
    for (int delay = 0; delay <= 150; delay += 10) {
        SCOPED_TRACE("killed " + std::to_string(delay) + " ms after the first router started");
        WriteFile(summaryPath, earlier);
        run.signalAt = SignalAt{"updating (1 of 40)", SIGKILL, delay};
        const ProgramResult result = RunProgram(run);
        const std::string text = ReadFile(summaryPath);
        const nlohmann::json summary = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(summary.is_discarded()) << "cut: " << text;
        if (!summary.contains("from")) {
            ++sawThisRun;
            EXPECT_EQ(summary["routers"].size(), 40u);
        }
    }
    EXPECT_GT(sawThisRun, 0) << "no kill came after the first write";
}

} // namespace
