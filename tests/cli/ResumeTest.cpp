// --resume against simulated routers: a fleet killed in the middle and resumed, summaries that
// are refused, what --wait-back changes about which routers count as done, and the list a
// search prints.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "res/FirmwareIdentity.h"
#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/PeerHost.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

namespace {

// Finishes every simulated router in order and parses what each Finish returns, so results[i]
// belongs to sims[i]. Parsing has exceptions turned off, so text that is not JSON gives a
// discarded value instead of throwing here.
std::vector<nlohmann::json> FinishAll(std::vector<std::unique_ptr<SimProcess>>& sims) {
    std::vector<nlohmann::json> results;
    for (const auto& sim : sims)
        results.push_back(nlohmann::json::parse(sim->Finish(), nullptr, false));
    return results;
}

// A missing, cut or non-JSON summary parses to a discarded value whose contains() is false, so the
// callers' ASSERT on "routers" or "run" catches it and prints the file's text.
nlohmann::json ReadSummary(const std::string& path) {
    return nlohmann::json::parse(ReadFile(path), nullptr, false);
}

// Options always come before the addresses, and the password comes from the environment rather
// than a prompt. For example, UpdateRun({a, b}, p, {"--jobs", "2"}) gives: update --user admin
// --summary-json p --jobs 2 a b.
ProgramRun UpdateRun(const std::vector<std::string>& addresses, const std::string& summaryPath,
                     std::vector<std::string> options = {}) {
    ProgramRun run;
    run.args = {"update", "--user", "admin", "--summary-json", summaryPath};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.args.insert(run.args.end(), addresses.begin(), addresses.end());
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    return run;
}

// SIGKILLed while two routers are in their transfers, then resumed: the routers the summary
// shows finished get nothing more, and every router ends with exactly one whole image.
TEST(Resume, AfterASigkillNoRouterThatFinishedGetsTheImageAgain) {
    ASSERT_TRUE(LoadEmbeddedImage());
    std::vector<std::string> addresses;
    for (int i = 1; i <= 5; ++i)
        addresses.push_back("127.0.135." + std::to_string(i));
    // Slow enough to be caught in the middle of a transfer.
    std::vector<std::unique_ptr<SimProcess>> sims =
        StartSimProcesses(addresses, {"--delay-ms", "3"});
    const std::string summaryPath = TempPath("resumed.json");

    // With two jobs and five routers, the routers cannot all be under way together, so a kill
    // during the third router's transfer can find some finished and some not.
    ProgramRun killed = UpdateRun(addresses, summaryPath, {"--jobs", "2"});
    // The kill is sent once the program reports the third router at 0%.
    killed.signalAt = SignalAt{addresses[2] + ":   0%", SIGKILL, 300};
    const ProgramResult first = RunProgram(killed);
    EXPECT_EQ(first.signal, SIGKILL) << first.err;
    // SIGKILL gives the program no chance to finish its summary, so the file must already parse
    // and say "running" from the writes made during the run.
    const nlohmann::json before = ReadSummary(summaryPath);
    ASSERT_TRUE(before.contains("routers")) << ReadFile(summaryPath);
    EXPECT_EQ(before["run"]["state"], "running");
    // finishedBefore[i] is what the killed run's summary counted as finished. It sets both the
    // count expected on stderr and which branch each router takes below.
    std::vector<bool> finishedBefore;
    for (const nlohmann::json& entry : before["routers"])
        finishedBefore.push_back(entry["outcome"] == "finished");
    const auto nFinished = std::count(finishedBefore.begin(), finishedBefore.end(), true);
    // Requiring at least one router finished and fewer than all five means the resume goes through
    // both its skip path and its update path.
    ASSERT_GE(nFinished, 1) << ReadFile(summaryPath);
    ASSERT_LT(nFinished, 5) << ReadFile(summaryPath);

    // The resume uses the same summary path, so that file is both read as the earlier run and
    // rewritten as this one.
    const ProgramResult second =
        RunProgram(UpdateRun(addresses, summaryPath, {"--jobs", "2", "--resume"}));
    // The simulators are stopped only now, so their counters cover both runs together.
    const std::vector<nlohmann::json> simJson = FinishAll(sims);

    EXPECT_EQ(second.exitCode, 0) << second.err;
    // The count must equal the routers finished before the kill. For example, two gives "2 of 5
    // routers finished…". The state in parentheses is the one the killed run's summary recorded.
    EXPECT_NE(second.err.find("movaran: " + std::to_string(nFinished) +
                              " of 5 routers finished with this image in the run that " +
                              summaryPath + " records (running): not contacted\n"),
              std::string::npos)
        << second.err;
    const nlohmann::json after = ReadSummary(summaryPath);
    ASSERT_TRUE(after.contains("routers")) << ReadFile(summaryPath);
    EXPECT_EQ(after["run"]["state"], "ended");
    std::cout << "router        before the kill  resumed            images  transfers\n";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        SCOPED_TRACE(addresses[i]);
        // Entries are matched to addresses by index, so the summary must keep the command line's
        // order across both runs.
        const nlohmann::json& entry = after["routers"][i];
        std::printf("%-13s %-16s %-18s %6d  %9d\n", addresses[i].c_str(),
                    before["routers"][i]["outcome"].get<std::string>().c_str(),
                    entry["outcome"].get<std::string>().c_str(), simJson[i]["images"].get<int>(),
                    simJson[i]["transfers"].get<int>());
        // Over both runs together, each router received exactly one whole image: none was sent
        // twice and none was left half-written.
        EXPECT_EQ(simJson[i]["images"], 1);
        EXPECT_TRUE(ImageArrivedWhole(*sims[i]));
        // A router finished before the kill keeps its earlier end time and full byte count. Its
        // single transfer and single login connection, counted over both runs, show that the
        // resume never connected to it.
        if (finishedBefore[i]) {
            EXPECT_EQ(entry["outcome"], "already_finished");
            EXPECT_EQ(entry["ended"], before["routers"][i]["ended"]);
            EXPECT_EQ(entry["bytes"], g_nFirmwareSize);
            EXPECT_EQ(simJson[i]["transfers"], 1);
            EXPECT_EQ(simJson[i]["login"]["connections"], 1);
            EXPECT_EQ(second.err.find(addresses[i] + ": updating"), std::string::npos);
        } else {
            // A router that was interrupted or not yet reached is updated now, so its end time
            // differs from the one in the killed run's summary.
            EXPECT_EQ(entry["outcome"], "finished");
            EXPECT_NE(entry["ended"], before["routers"][i]["ended"]);
        }
    }
}

// A case's name is used both as the test name and in its summary file's name.
struct RefusedSummaryCase {
    const char* name;
    const char* address;
    bool cut; // the summary cut off, else whole and for another image
};

// Printing only the name keeps gtest's failure output readable instead of a dump of the struct's
// bytes.
std::ostream& operator<<(std::ostream& out, const RefusedSummaryCase& c) {
    return out << c.name;
}

class ResumeRefused : public testing::TestWithParam<RefusedSummaryCase> {};

TEST_P(ResumeRefused, WithStatus2AndNoRouterContacted) {
    const RefusedSummaryCase& c = GetParam();
    ASSERT_TRUE(LoadEmbeddedImage());
    std::vector<std::unique_ptr<SimProcess>> sims = StartSimProcesses({c.address}, {});
    const std::string summaryPath = TempPath(std::string("refused-") + c.name + ".json");
    // The earlier summary's image fields are fixed values rather than the embedded image's
    // identity, and it lists no routers.
    const nlohmann::json earlier = {
        {"image", {{"size", 1720313}, {"sha256", std::string(64, '0')}, {"test_image", false}}},
        {"run", {{"state", "ended"}}},
        {"routers", nlohmann::json::array()}};
    // The cut case keeps only the first 40 characters of the indented dump, so the file ends in
    // the middle of a JSON object.
    const std::string text = c.cut ? earlier.dump(2).substr(0, 40) : earlier.dump(2);
    WriteFile(summaryPath, text);
    // For another image, the message shows the first 16 hex digits of each hash followed by "...".
    // The program's own hash is computed here from the embedded image.
    const std::string reason =
        c.cut ? "is cut off or is not JSON"
              : "records a run with another image (SHA-256 0000000000000000...), not the one "
                "this program carries (" +
                    IdentifyFirmware(g_pFirmwareImage, g_nFirmwareSize).strSha256.substr(0, 16) +
                    "...)";

    const ProgramResult result = RunProgram(UpdateRun({c.address}, summaryPath, {"--resume"}));
    const std::vector<nlohmann::json> simJson = FinishAll(sims);

    // rfind(prefix, 0) == 0 means stderr starts with the refusal, followed directly by the usage
    // text.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err.rfind("movaran: cannot resume from " + summaryPath + ": it " + reason +
                                   "\nUsage: movaran ",
                               0),
              0u)
        << result.err;
    // No login connection shows the refusal came before any router was contacted.
    EXPECT_EQ(simJson[0]["login"]["connections"], 0);
    // The refused summary must stay byte for byte as written.
    EXPECT_EQ(ReadFile(summaryPath), text) << "the summary was touched";
}

// Each case has its own address, so its simulator does not collide with the other case's.
INSTANTIATE_TEST_SUITE_P(Cases, ResumeRefused,
                         testing::Values(RefusedSummaryCase{"AnotherImage", "127.0.135.20", false},
                                         RefusedSummaryCase{"CutOff", "127.0.135.21", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An earlier run's summary written by hand: one router back from its restart, one finished but
// not seen back, one that failed. Waiting for restarts, only the first is done.
struct DoneCase {
    // base gets "1", "2" and "3" appended to give the three router addresses. contacted[i] says
    // whether router i is expected to be updated again.
    const char* name;
    const char* base;
    bool waitBack;
    std::vector<bool> contacted;
};

std::ostream& operator<<(std::ostream& out, const DoneCase& c) {
    return out << c.name;
}

class ResumeCounts : public testing::TestWithParam<DoneCase> {};

TEST_P(ResumeCounts, AsDoneTheRoutersFinishedAndWithWaitBackBack) {
    const DoneCase& c = GetParam();
    ASSERT_TRUE(LoadEmbeddedImage());
    // The earlier summary carries the embedded image's real identity, so the resume accepts it.
    const CFirmwareIdentity image = IdentifyFirmware(g_pFirmwareImage, g_nFirmwareSize);
    std::vector<std::string> addresses;
    for (int i = 1; i <= 3; ++i)
        addresses.push_back(c.base + std::to_string(i));
    std::vector<std::unique_ptr<SimProcess>> sims =
        StartSimProcesses(addresses, {"--gone-after-ms", "300", "--back-after-ms", "1500"});
    // Every entry has the same byte count and end time; only outcome and back_after vary. Only the
    // first router has a numeric back_after (3.25).
    auto entry = [](const std::string& address, const char* outcome, nlohmann::json backAfter) {
        return nlohmann::json{{"address", address},      {"outcome", outcome},
                              {"bytes", 1720313},        {"ended", "2026-12-13T03:00:59.314Z"},
                              {"back_after", backAfter}, {"gone_after", nullptr}};
    };
    const nlohmann::json earlier = {
        {"image",
         {{"size", image.nSize}, {"sha256", image.strSha256}, {"test_image", image.bTestImage}}},
        {"run", {{"state", "interrupted"}}},
        {"routers",
         {entry(addresses[0], "finished", 3.25), entry(addresses[1], "finished", nullptr),
          entry(addresses[2], "failed", nullptr)}}};
    const std::string summaryPath = TempPath(std::string("counts-") + c.name + ".json");
    WriteFile(summaryPath, earlier.dump(2));
    std::vector<std::string> options = {"--jobs", "3", "--resume"};
    if (c.waitBack)
        options.push_back("--wait-back=10");

    // All three routers are started together, so no router's turn depends on the others.
    const ProgramResult result = RunProgram(UpdateRun(addresses, summaryPath, options));
    const std::vector<nlohmann::json> simJson = FinishAll(sims);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json summary = ReadSummary(summaryPath);
    ASSERT_TRUE(summary.contains("routers")) << ReadFile(summaryPath);
    // A router counts as contacted when its simulator saw any login connection.
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        SCOPED_TRACE(addresses[i]);
        const nlohmann::json& router = summary["routers"][i];
        EXPECT_EQ(simJson[i]["login"]["connections"].get<int>() > 0, c.contacted[i]);
        EXPECT_EQ(router["outcome"], c.contacted[i] ? "finished" : "already_finished");
        // A router left alone keeps its end time and back_after exactly as the earlier summary had
        // them.
        if (!c.contacted[i]) {
            EXPECT_EQ(router["ended"], "2026-12-13T03:00:59.314Z");
            EXPECT_EQ(router["back_after"], earlier["routers"][i]["back_after"]);
        } else {
            // For a router updated again, back_after is numeric exactly when --wait-back was
            // given.
            EXPECT_EQ(router["back_after"].is_number(), c.waitBack) << router.dump();
        }
    }
}

// Without --wait-back, both "finished" entries are done and only the failed third router is
// updated. With --wait-back, the second router's null back_after means it was never seen back, so
// it is updated too, and only the first counts as done.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResumeCounts,
    testing::Values(DoneCase{"WithoutWaitBack", "127.0.135.3", false, {false, false, true}},
                    DoneCase{"WithWaitBack", "127.0.135.4", true, {false, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// `movaran search --all | movaran update --targets - --resume`: the search's list, in the order
// the routers answered, resumes a run that updated them by their addresses.
TEST(Resume, TakesTheListASearchPrints) {
    ASSERT_TRUE(LoadEmbeddedImage());
    std::string why;
    // Everything below runs inside a network namespace of the test's own. The test stops if one
    // cannot be entered.
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    std::vector<std::unique_ptr<PeerHost>> hosts;
    std::vector<std::string> addresses;
    // Each router sits behind its own veth pair and subnet, and the router's address is the far
    // end.
    for (int i = 1; i <= 2; ++i) {
        const std::string net = "192.168." + std::to_string(i) + ".";
        const std::string ours = "lan" + std::to_string(i);
        ASSERT_TRUE(AddLink(ours, ours + "p", net + "5/24", false, &why)) << why;
        hosts.push_back(
            std::make_unique<PeerHost>(ours + "p", net + "1/24", std::vector<std::string>{}));
        ASSERT_TRUE(hosts.back()->Start(&why)) << why;
        addresses.push_back(net + "1");
    }
    const std::string summaryPath = TempPath("searched.json");
    // The first run updates both routers by address and must succeed, so its summary records both
    // as finished.
    const ProgramResult first = RunProgram(UpdateRun(addresses, summaryPath, {"--jobs", "2"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;

    const ProgramResult search = RunProgram({"search", "--all"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    // With no addresses given, "--targets -" reads them from stdin, which is fed the search's
    // stdout verbatim. The list comes in answer order, which can differ from the first run's
    // order.
    ProgramRun resumed = UpdateRun({}, summaryPath, {"--targets", "-", "--resume"});
    resumed.stdinText = search.out;
    const ProgramResult second = RunProgram(resumed);
    // PeerHost::Finish returns raw JSON text, read below with JsonNumber.
    std::vector<std::string> simJson;
    for (const auto& host : hosts)
        simJson.push_back(host->Finish());

    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.err.find("movaran: 2 of 2 routers finished with this image"),
              std::string::npos)
        << second.err;
    const nlohmann::json summary = ReadSummary(summaryPath);
    ASSERT_TRUE(summary.contains("routers")) << ReadFile(summaryPath);
    ASSERT_EQ(summary["routers"].size(), 2u);
    for (const nlohmann::json& router : summary["routers"])
        EXPECT_EQ(router["outcome"], "already_finished") << router.dump();
    // Across both runs, one transfer and one image per router show the resume sent nothing. One
    // probe comes from the single search.
    for (const std::string& json : simJson) {
        EXPECT_EQ(JsonNumber(json, "transfers"), 1) << json;
        EXPECT_EQ(JsonNumber(json, "images"), 1) << json;
        EXPECT_EQ(JsonNumber(json, "probes"), 1) << json;
    }
}

} // namespace
