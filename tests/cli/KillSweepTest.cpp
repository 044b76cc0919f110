// Kills at every moment of a run: whenever the program is stopped, by SIGKILL or SIGTERM, its
// summary never has a router pending that its router heard from. The step is 300 ms here;
// MOVARAN_KILL_SWEEP_STEP_MS=50 sweeps finer, and the counts are printed either way.
#include "ProgramRun.h"

#include "tests/support/EmbeddedImage.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

namespace {

struct SweepCounts {
    int runs = 0;
    std::map<std::string, int> states; // the summary's run state, "earlier" when not this run's
    int routersHeard = 0;              // routers whose simulator saw a connection
    int pendingThoughHeard = 0;
};

TEST(KillSweep, NeverLeavesARouterPendingThatItsRouterHeardFrom) {
    ASSERT_TRUE(LoadEmbeddedImage());
    const char* stepText = std::getenv("MOVARAN_KILL_SWEEP_STEP_MS");
    const int step = stepText != nullptr ? std::atoi(stepText) : 300;
    ASSERT_GT(step, 0);
    const std::string earlier = "{\"from\": \"an earlier run\"}\n";
    const std::string summaryPath = TempPath("kill-sweep.json");
    // Two at a time, the third once one of them ends: logins near the start and half-way,
    // transfers of about a second and a half throughout.
    const std::vector<std::string> addresses = {"127.0.53.1", "127.0.53.2", "127.0.53.3"};
    std::map<int, SweepCounts> counts;
    for (int delay = 0; delay <= 3000; delay += step) {
        for (const int signal : {SIGKILL, SIGTERM}) {
            SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGTERM") + " at " +
                         std::to_string(delay) + " ms");
            std::vector<std::unique_ptr<SimProcess>> sims;
            for (const std::string& address : addresses) {
                sims.push_back(std::make_unique<SimProcess>(
                    address, std::vector<std::string>{"--delay-ms", "3"}));
                std::string why;
                ASSERT_TRUE(sims.back()->Start(&why)) << why;
            }
            WriteFile(summaryPath, earlier);
            ProgramRun run;
            run.args = {"update", "--jobs", "2", "--user", "admin", "--summary-json", summaryPath};
            run.args.insert(run.args.end(), addresses.begin(), addresses.end());
            run.env = {{"MOVARAN_PASSWORD", "admin"}};
            run.signalAt = SignalAt{"", signal, delay};
            run.timeoutSeconds = 60;
            const ProgramResult result = RunProgram(run);
            std::vector<nlohmann::json> simJson;
            for (const auto& sim : sims)
                simJson.push_back(nlohmann::json::parse(sim->Finish(), nullptr, false));

            SweepCounts& count = counts[signal];
            ++count.runs;
            const std::string text = ReadFile(summaryPath);
            const nlohmann::json summary = nlohmann::json::parse(text, nullptr, false);
            ASSERT_FALSE(summary.is_discarded()) << "cut: " << text;
            const bool thisRun = summary.contains("run");
            ++count.states[thisRun ? summary["run"]["state"].get<std::string>() : "earlier"];
            if (signal == SIGTERM && thisRun && result.exitCode != 0) {
                EXPECT_EQ(result.exitCode, 143) << result.err;
                EXPECT_EQ(summary["run"]["state"], "interrupted");
            }
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                if (simJson[i].is_discarded() || simJson[i]["login"]["connections"] == 0)
                    continue;
                ++count.routersHeard;
                ASSERT_TRUE(thisRun) << addresses[i] << " was contacted before any summary";
                const bool pending = summary["routers"][i]["outcome"] == "pending";
                count.pendingThoughHeard += pending;
                EXPECT_FALSE(pending) << addresses[i] << "\n" << text;
            }
        }
    }
    for (const auto& [signal, count] : counts) {
        std::cout << (signal == SIGKILL ? "SIGKILL" : "SIGTERM") << ": " << count.runs
                  << " runs, summary state";
        for (const auto& [state, n] : count.states)
            std::cout << " " << state << " " << n;
        std::cout << "; routers heard from " << count.routersHeard << ", of them pending "
                  << count.pendingThoughHeard << "\n";
    }
}

} // namespace
