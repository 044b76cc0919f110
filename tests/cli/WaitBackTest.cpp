// --wait-back against simulated routers that restart after the image: one that comes back, one
// that never does, one that never goes away, one that goes silent as a router restarting on a
// real network does; and a fleet whose routers restart while the next ones are updated.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"
#include "tests/support/OwnNetwork.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Each router with options of its own.
std::vector<std::unique_ptr<SimProcess>>
StartRestartingSims(const std::vector<std::pair<std::string, std::vector<std::string>>>& routers) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const auto& [address, options] : routers) {
        std::vector<std::unique_ptr<SimProcess>> one = StartSimProcesses({address}, options);
        sims.push_back(std::move(one.front()));
    }
    return sims;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

nlohmann::json ReadJson(const std::string& path) {
    return nlohmann::json::parse(ReadFile(path), nullptr, false);
}

// The router's entry once the summary shows it finished; null when it does not within 30 s.
bool WaitUntilFinished(const std::string& summaryPath, std::size_t index) {
    for (int i = 0; i < 600; ++i) {
        const nlohmann::json summary = ReadJson(summaryPath);
        if (!summary.is_discarded() && summary.contains("routers") &&
            summary["routers"][index]["outcome"] == "finished")
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(WaitBack, EachRouterIsReportedBackNotBackOrNotRestarting) {
    ASSERT_TRUE(LoadEmbeddedImage());
    std::string why;
    // Its own network, where the silent router's black hole harms no other test.
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    const std::string restarts = "127.0.134.1";
    const std::string neverBack = "127.0.134.2";
    const std::string stays = "127.0.134.3";
    const std::string silent = "127.0.134.4";
    std::vector<std::unique_ptr<SimProcess>> sims = StartRestartingSims({
        {restarts, {"--gone-after-ms", "1000", "--back-after-ms", "3000"}},
        {neverBack, {"--gone-after-ms", "1000", "--never-back"}},
        {stays, {}},
        {silent, {}},
    });
    const std::string summaryPath = TempPath("wait-back.json");

    // The silent one answers nothing at all for 4.5 s once it has the image: no refusal, no
    // answer to the probe, as a router that restarts on a real network.
    std::atomic<bool> blackHoleFailed = false;
    std::thread blackHole([&] {
        if (!WaitUntilFinished(summaryPath, 3))
            return;
        const std::string table = "nft add table ip wait_back; nft add chain ip wait_back in "
                                  "'{ type filter hook input priority 0; }'; ";
        blackHoleFailed =
            !Shell(table + "nft add rule ip wait_back in ip daddr " + silent + " drop");
        std::this_thread::sleep_for(4500ms);
        blackHoleFailed = !Shell("nft delete table ip wait_back") || blackHoleFailed;
    });
    ProgramRun run;
    run.args = {"update",         "--jobs",    "4",      "--user",  "admin", "--wait-back=8",
                "--summary-json", summaryPath, restarts, neverBack, stays,   silent};
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    const ProgramResult result = RunProgram(run);
    blackHole.join();
    std::vector<nlohmann::json> simJson;
    for (const auto& sim : sims)
        simJson.push_back(nlohmann::json::parse(sim->Finish(), nullptr, false));
    ASSERT_FALSE(blackHoleFailed) << "the black hole could not be made";

    EXPECT_EQ(result.exitCode, 1) << result.err;
    const std::string& err = result.err;
    EXPECT_TRUE(Has(err, restarts + " gone after ")) << err;
    EXPECT_TRUE(Has(err, restarts + " back after ")) << err;
    EXPECT_TRUE(Has(err, neverBack + " gone after ")) << err;
    EXPECT_TRUE(
        Has(err, neverBack + ": not_back: did not come back within 8 s after its restart\n"))
        << err;
    EXPECT_TRUE(Has(err, stays + " did not seem to restart: it answered throughout the 8 s (some "
                                 "routers restart only on a power cycle)\n"))
        << err;
    EXPECT_TRUE(Has(err, silent + " gone after ")) << err;
    EXPECT_TRUE(Has(err, silent + " back after ")) << err;
    EXPECT_FALSE(Has(err, stays + " gone after")) << err;

    const nlohmann::json summary = ReadJson(summaryPath);
    ASSERT_TRUE(summary.contains("routers")) << ReadFile(summaryPath);
    const nlohmann::json& routers = summary["routers"];
    EXPECT_EQ(summary["run"]["exit_status"], 1);
    // Gone 1 s after its last acknowledgement and back 3 s later, seen within a round or two.
    EXPECT_EQ(routers[0]["outcome"], "finished");
    EXPECT_GE(routers[0]["gone_after"].get<double>(), 0.9);
    EXPECT_LE(routers[0]["gone_after"].get<double>(), 2.6);
    EXPECT_GE(routers[0]["back_after"].get<double>(), 3.9);
    EXPECT_LE(routers[0]["back_after"].get<double>(), 6.6);
    EXPECT_EQ(routers[1]["outcome"], "not_back");
    EXPECT_EQ(routers[1]["reason"], "did not come back within 8 s after its restart");
    EXPECT_GE(routers[1]["gone_after"].get<double>(), 0.9);
    EXPECT_TRUE(routers[1]["back_after"].is_null());
    EXPECT_EQ(routers[2]["outcome"], "finished");
    EXPECT_TRUE(routers[2]["gone_after"].is_null());
    EXPECT_TRUE(routers[2]["back_after"].is_null());
    EXPECT_EQ(routers[3]["outcome"], "finished");
    EXPECT_TRUE(routers[3]["back_after"].is_number()) << routers[3].dump();
    for (std::size_t i = 0; i < sims.size(); ++i) {
        SCOPED_TRACE(routers[i]["address"].get<std::string>());
        EXPECT_TRUE(ImageArrivedWhole(*sims[i]));
        EXPECT_EQ(simJson[i]["images"], 1);
        // The end of the update, not of the wait.
        EXPECT_EQ(routers[i]["bytes"], g_nFirmwareSize);
        EXPECT_TRUE(routers[i]["ended"].is_string());
    }
    EXPECT_EQ(simJson[0]["restarts"], 1);
    EXPECT_EQ(simJson[1]["restarts"], 1);

    // About a probe a second for 8 s, each a connection that sent nothing: the router's last
    // connection has neither a user ID nor a password from it.
    const nlohmann::json& login = simJson[2]["login"];
    EXPECT_GE(login["connections"].get<int>(), 1 + 5) << login.dump();
    EXPECT_LE(login["connections"].get<int>(), 1 + 10) << login.dump();
    EXPECT_EQ(login["user"], "");
    EXPECT_EQ(login["outcome"], "incomplete");
    EXPECT_GE(simJson[2]["probes"].get<int>(), 5);
    EXPECT_LE(simJson[2]["probes"].get<int>(), 10);

    const std::vector<std::string> lines = SummaryLines(err);
    ASSERT_EQ(lines.size(), 4u) << err;
    EXPECT_TRUE(Has(lines[0], "  back after ")) << lines[0];
    EXPECT_EQ(lines[1].rfind(neverBack + "  not_back: did not come back within 8 s after its "
                                         "restart  1720313 bytes  ",
                             0),
              0u)
        << lines[1];
    EXPECT_TRUE(lines[2].ends_with("  did not seem to restart")) << lines[2];
}

// Each router restarts for 2 to 3 s; two are updated at a time. The watched ones hold no
// place: the third starts as soon as one of the first two has its image, long before either is
// back, and the run takes about the uploads and the slowest restart, not their sum.
TEST(WaitBack, RoutersRestartWhileTheNextOnesAreUpdated) {
    ASSERT_TRUE(LoadEmbeddedImage());
    std::vector<std::pair<std::string, std::vector<std::string>>> routers;
    double sumOfRestartsS = 0;
    for (int i = 1; i <= 6; ++i) {
        const int backAfterMs = 2000 + 200 * i;
        routers.push_back(
            {"127.0.134." + std::to_string(10 + i),
             {"--gone-after-ms", "300", "--back-after-ms", std::to_string(backAfterMs)}});
        sumOfRestartsS += (300 + backAfterMs) / 1000.0;
    }
    std::vector<std::unique_ptr<SimProcess>> sims = StartRestartingSims(routers);
    const std::string summaryPath = TempPath("wait-back-fleet.json");
    ProgramRun run;
    run.args = {"update",         "--jobs",         "2",        "--user", "admin",
                "--wait-back=20", "--summary-json", summaryPath};
    for (const auto& router : routers)
        run.args.push_back(router.first);
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult result = RunProgram(run);
    const double elapsedS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& sim : sims)
        sim->Finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::size_t thirdStarts = result.err.find(routers[2].first + ": updating (3 of 6)");
    const std::size_t firstBack = result.err.find(" back after ");
    ASSERT_NE(thirdStarts, std::string::npos) << result.err;
    ASSERT_NE(firstBack, std::string::npos) << result.err;
    EXPECT_LT(thirdStarts, firstBack) << result.err;
    const nlohmann::json summary = ReadJson(summaryPath);
    ASSERT_TRUE(summary.contains("routers"));
    for (std::size_t i = 0; i < routers.size(); ++i) {
        SCOPED_TRACE(routers[i].first);
        EXPECT_EQ(summary["routers"][i]["outcome"], "finished");
        EXPECT_TRUE(summary["routers"][i]["back_after"].is_number());
        EXPECT_TRUE(ImageArrivedWhole(*sims[i]));
    }
    std::cout << "6 routers restarting for " << sumOfRestartsS
              << " s in all, --jobs 2: " << elapsedS << " s\n";
    EXPECT_LT(elapsedS, sumOfRestartsS) << result.err;
}

} // namespace
