// A fleet run at its limits: --max-failures, and the descriptors a process may open.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "cli/Console.h"
#include "cli/FleetRun.h"
#include "cli/PromptAnswers.h"
#include "cli/SummaryFile.h"
#include "tests/support/EmbeddedImage.h"

#include <nlohmann/json.hpp>

#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>

namespace {

// Starts one simulator per address, each with the same options. A failed start is only an EXPECT,
// so the loop goes on and the vector still holds one entry per address, in order: sims[i] always
// belongs to addresses[i].
std::vector<std::unique_ptr<SimProcess>> StartSims(const std::vector<std::string>& addresses,
                                                   const std::vector<std::string>& options = {}) {
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (const std::string& address : addresses) {
        sims.push_back(std::make_unique<SimProcess>(address, options));
        std::string why;
        EXPECT_TRUE(sims.back()->Start(&why)) << why;
    }
    return sims;
}

std::vector<std::string> Range(const std::string& prefix, int first, int count) {
    std::vector<std::string> addresses;
    for (int i = first; i < first + count; ++i)
        addresses.push_back(prefix + std::to_string(i));
    return addresses;
}

// A router of a --max-failures case: where nothing listens it fails at once; "slow" ones are
// still busy when the limit is reached.
enum class Kind { Absent, Quick, Slow };

// The routers and outcomes vectors run in parallel. Entry i describes the router at base followed
// by i + 1, and its expected "outcome" in the summary.
struct MaxFailuresCase {
    const char* name;
    const char* base; // the routers' addresses, with 1, 2, ... after it
    int jobs;
    int maxFailures;
    std::vector<Kind> routers;
    std::vector<std::string> outcomes;
};

// Lets gtest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& out, const MaxFailuresCase& c) {
    return out << c.name;
}

// Each case has its own address base, so no two cases share simulators. In the first case routers
// start one at a time: 1 fails, 2 finishes, and 3 fails, which is the second failure and the
// limit, so 4 and 5 are skipped. In the second case three start at once: 2 fails at once and
// reaches the limit of 1, the slow routers 1 and 3 are already under way and finish, and 4 never
// starts. In the last case three failures still leave router 4 tried.
const MaxFailuresCase kMaxFailures[] = {
    {"NoMoreStartAfterTheLimit",
     "127.0.42.",
     1,
     2,
     {Kind::Absent, Kind::Quick, Kind::Absent, Kind::Quick, Kind::Quick},
     {"failed", "finished", "failed", "skipped", "skipped"}},
    {"RoutersUnderWayEndOnTheirOwn",
     "127.0.43.",
     3,
     1,
     {Kind::Slow, Kind::Absent, Kind::Slow, Kind::Quick},
     {"finished", "failed", "finished", "skipped"}},
    {"BelowTheLimitAllAreTried",
     "127.0.44.",
     1,
     3,
     {Kind::Absent, Kind::Absent, Kind::Quick},
     {"failed", "failed", "finished"}},
    {"ZeroIsNoLimit",
     "127.0.45.",
     2,
     0,
     {Kind::Absent, Kind::Absent, Kind::Absent, Kind::Quick},
     {"failed", "failed", "failed", "finished"}},
};

class MaxFailures : public testing::TestWithParam<MaxFailuresCase> {};

TEST_P(MaxFailures, StopStartingRoutersButLetThoseUnderWayEnd) {
    const MaxFailuresCase& c = GetParam();
    ASSERT_TRUE(LoadEmbeddedImage());
    const std::string base = c.base;
    std::vector<std::unique_ptr<SimProcess>> sims;
    const std::string summaryPath = TempPath(std::string(c.name) + ".json");
    ProgramRun run;
    run.args = {"update",
                "--user",
                "admin",
                "--jobs",
                std::to_string(c.jobs),
                "--max-failures",
                std::to_string(c.maxFailures),
                "--summary-json",
                summaryPath};
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    // An absent router gets a nullptr slot, so sims stays index-aligned with c.routers and with
    // the summary's entries.
    for (std::size_t i = 0; i < c.routers.size(); ++i) {
        const std::string address = base + std::to_string(i + 1);
        run.args.push_back(address);
        if (c.routers[i] == Kind::Absent) {
            sims.push_back(nullptr);
            continue;
        }
        // A delay of 2 ms keeps a slow router's transfer running when another router's failure
        // reaches the limit.
        const std::vector<std::string> options = c.routers[i] == Kind::Slow
                                                     ? std::vector<std::string>{"--delay-ms", "2"}
                                                     : std::vector<std::string>{};
        sims.push_back(std::make_unique<SimProcess>(address, options));
        std::string why;
        ASSERT_TRUE(sims.back()->Start(&why)) << why;
    }
    const ProgramResult result = RunProgram(run);
    std::vector<nlohmann::json> simJson;
    // An absent router gets an empty json, and indexing it is never needed because absent routers
    // are never "skipped" or "finished".
    for (const auto& sim : sims)
        simJson.push_back(sim ? nlohmann::json::parse(sim->Finish(), nullptr, false)
                              : nlohmann::json());

    // Every case has at least one failed router, so the run always ends with status 1.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(summaryPath), nullptr, false);
    ASSERT_TRUE(summary.contains("routers")) << ReadFile(summaryPath);
    for (std::size_t i = 0; i < c.routers.size(); ++i) {
        SCOPED_TRACE(base + std::to_string(i + 1));
        const nlohmann::json& entry = summary["routers"][i];
        EXPECT_EQ(entry["outcome"], c.outcomes[i]);
        if (c.outcomes[i] == "skipped") {
            // The reason states the limit twice. With --max-failures 2 it reads "not started: 2
            // routers had failed (--max-failures 2)". Zero login connections shows a skipped
            // router was never contacted.
            EXPECT_EQ(entry["reason"], "not started: " + std::to_string(c.maxFailures) +
                                           " routers had failed (--max-failures " +
                                           std::to_string(c.maxFailures) + ")");
            EXPECT_EQ(simJson[i]["login"]["connections"], 0);
        }
        if (c.outcomes[i] == "finished") {
            EXPECT_TRUE(ImageArrivedWhole(*sims[i]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MaxFailures, testing::ValuesIn(kMaxFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// soft and hard are the RLIMIT_NOFILE values the program starts with. cut says whether its warning
// about lowering --jobs must appear.
struct LimitCase {
    const char* name;
    rlim_t soft;
    rlim_t hard;
    bool cut; // --jobs is cut to what fits
};

std::ostream& operator<<(std::ostream& out, const LimitCase& c) {
    return out << c.name;
}

// With soft and hard both at 32 the program cannot get more descriptors, so --jobs 12 must be cut.
// With a hard limit of 4096 the soft limit of 32 can be raised instead, and no cut message is
// expected.
const LimitCase kLimits[] = {
    {"HardLimitLow", 32, 32, true},
    {"SoftLimitLowIsRaised", 32, 4096, false},
};

class OpenFileLimit : public testing::TestWithParam<LimitCase> {};

// Each router's log file, its sockets and the login's own socket: more routers at once than
// the limit leaves room for would fail, some after their login, if all started.
TEST_P(OpenFileLimit, EveryRouterFinishesWithJobsCutToWhatFits) {
    const LimitCase& c = GetParam();
    ASSERT_TRUE(LoadEmbeddedImage());
    // Separate address bases keep the two cases' simulators apart.
    const std::string base = c.cut ? "127.0.50." : "127.0.51.";
    const std::vector<std::string> addresses = Range(base, 1, 12);
    std::vector<std::unique_ptr<SimProcess>> sims = StartSims(addresses);
    const std::string logDir = TempPath(std::string("limit-logs-") + c.name);
    const std::string summaryPath = TempPath(std::string("limit-") + c.name + ".json");
    ProgramRun run;
    run.args = {"update",    "--user", "admin",          "--jobs",   "12",
                "--log-dir", logDir,   "--summary-json", summaryPath};
    run.args.insert(run.args.end(), addresses.begin(), addresses.end());
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    const rlimit limit{c.soft, c.hard};
    // The limit is captured by value, and the lambda reports whether setrlimit succeeded. It is
    // applied through run.inChild.
    run.inChild = [limit] { return setrlimit(RLIMIT_NOFILE, &limit) == 0; };
    const ProgramResult result = RunProgram(run);
    for (const auto& sim : sims)
        sim->Finish();

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Both spellings of the error text are ruled out.
    EXPECT_EQ(result.err.find("too many open files"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Too many open files"), std::string::npos) << result.err;
    std::smatch cut;
    // The backreference \1 makes the number after "cut to" and the one in "room for" be the same.
    // The limit in the message is always 32 here.
    const bool wasCut = std::regex_search(
        result.err, cut,
        std::regex("movaran: --jobs 12 is cut to ([0-9]+): the open-file limit \\(32\\) leaves "
                   "room for \\1 routers at once, 4 descriptors each\n"));
    EXPECT_EQ(wasCut, c.cut) << result.err;
    if (wasCut) {
        EXPECT_GE(std::stoi(cut[1]), 1);
        // With 4 descriptors per router and a limit of 32, the cut value must lie between 1 and 8.
        EXPECT_LE(std::stoi(cut[1]) * 4, 32);
    }
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(summaryPath), nullptr, false);
    ASSERT_TRUE(summary.contains("routers")) << ReadFile(summaryPath);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        SCOPED_TRACE(addresses[i]);
        EXPECT_EQ(summary["routers"][i]["outcome"], "finished");
        EXPECT_TRUE(ImageArrivedWhole(*sims[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFileLimit, testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.name); });

DWORD HostOrder(const std::string& address) {
    in_addr parsed{};
    inet_pton(AF_INET, address.c_str(), &parsed);
    return ntohl(parsed.s_addr);
}

// Runs the fleet in this process to its end; its exit status.
int RunToTheEnd(CFleetRun& fleet) {
    // The single-shot guard ends the loop with 99 after 60 s, so a fleet that never finishes fails
    // the test instead of hanging it. The guard is destroyed on return.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    fleet.Start();
    // The application's own loop, which starts afresh each time.
    return fleet.Finished() ? 0 : QCoreApplication::exec();
}

// In this process, with every descriptor but two taken: no router can start, and none fails
// for it; once the descriptors come back, all start and finish.
TEST(OutOfDescriptors, RoutersWaitForOneInsteadOfFailing) {
    ASSERT_TRUE(LoadEmbeddedImage());
    const std::vector<std::string> addresses = Range("127.0.52.", 1, 5);
    std::vector<std::unique_ptr<SimProcess>> sims = StartSims(addresses);
    const std::string summaryPath = TempPath("out-of-descriptors.json");
    CPromptAnswers answers;
    answers.SetUser("admin");
    answers.SetPassword("admin");
    CFleetSettings settings;
    settings.router.pAnswers = &answers;
    // Four jobs for the four hosts left after the warm-up, so all of them can start together once
    // descriptors return.
    settings.nJobs = 4;
    std::vector<DWORD> hosts;
    for (const std::string& address : addresses)
        hosts.push_back(HostOrder(address));
    CConsole console(true);
    {
        // The sanitizers' first look at each type needs descriptors of its own: the whole
        // way of a router is walked once while there are plenty.
        CFleetRun warmUp({hosts.back()}, settings, console, nullptr);
        ASSERT_EQ(RunToTheEnd(warmUp), 0);
        hosts.pop_back();
    }
    CSummaryFile summary;
    std::string why;
    // The summary file is opened, and its first version written, while descriptors are still
    // plentiful.
    ASSERT_TRUE(summary.Open(summaryPath, "", why)) << why;
    CFleetRun fleet(hosts, settings, console, &summary);
    ASSERT_TRUE(fleet.WriteFirstSummary(why)) << why;

    // The limit is saved here and put back after the run.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit drops to 256, which keeps the fill loop short and leaves the hard limit
    // alone.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    // open fails once no descriptor is free, so this loop takes every one the limit allows.
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    // Two left: enough to write the summary, not for a router's three.
    for (int i = 0; i < 2; ++i) {
        close(taken.back());
        taken.pop_back();
    }
    // Timing starts with the descriptors already taken.
    const auto start = std::chrono::steady_clock::now();
    constexpr int kGivenBackMs = 700;
    // After 700 ms, inside the loop that RunToTheEnd runs, every taken descriptor is closed. taken
    // is captured by reference and outlives the loop.
    QTimer::singleShot(kGivenBackMs, [&taken] {
        for (const int fd : taken)
            close(fd);
        taken.clear();
    });
    const int exitCode = RunToTheEnd(fleet);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    setrlimit(RLIMIT_NOFILE, &saved);
    for (const auto& sim : sims)
        sim->Finish();

    EXPECT_EQ(exitCode, 0);
    // Finishing no sooner than 700 ms shows the routers waited for descriptors instead of failing.
    EXPECT_GE(elapsed, std::chrono::milliseconds(kGivenBackMs));
    const nlohmann::json record = nlohmann::json::parse(ReadFile(summaryPath), nullptr, false);
    ASSERT_TRUE(record.contains("routers")) << ReadFile(summaryPath);
    EXPECT_EQ(record["run"]["exit_status"], 0);
    // A null "log_error" shows writing the summary never failed for want of a descriptor.
    EXPECT_TRUE(record["run"]["log_error"].is_null());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(addresses[i]);
        EXPECT_EQ(record["routers"][i]["outcome"], "finished");
        EXPECT_TRUE(ImageArrivedWhole(*sims[i]));
    }
}

} // namespace
