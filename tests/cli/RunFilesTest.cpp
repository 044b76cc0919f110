// The files an update reads and writes when they are not what they seem: endless or shared
// password files, a byte-order mark, links and FIFOs planted where the summary and the logs go,
// a disk that fills up, and signals that come before the run is under way.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "tests/support/EmbeddedImage.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

// Marks a file as left over from an earlier run. Tests compare against it to see whether a file
// was replaced or left alone.
const std::string kEarlier = "{\"from\": \"an earlier run\"}\n";

// Each search restarts one past the last match, so overlapping matches are counted: "aa" in "aaa"
// counts 2. Callers use it to require that a message appears exactly once.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

nlohmann::json ReadJson(const std::string& path) {
    return nlohmann::json::parse(ReadFile(path), nullptr, false);
}

// An update of routers where nothing listens: each fails at once, the run goes on to its end.
ProgramRun UpdateOf(std::vector<std::string> args) {
    // Only --user is fixed. Callers append everything else, including where the summary goes.
    ProgramRun run;
    run.args = {"update", "--user", "admin"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    // The 30-second limit keeps a program that hangs from holding up the suite.
    run.timeoutSeconds = 30;
    return run;
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args; // "@FILE" / "@FIFO": the case's file or FIFO
    // Written to the case's file even when its args never name that file.
    std::string fileText;
    std::string error; // after "movaran: ", with "@FILE" / "@FIFO" as in args
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << c.name;
}

// The first line is one byte over the 4096-byte limit. /dev/zero never yields a newline, so
// reading must stop at the limit. A FIFO with no reader would block an open for writing, so the
// refusal has to come instead of the wait.
const RefusalCase kRefusals[] = {
    {"PasswordLineTooLong",
     {"--password-file", "@FILE", "127.0.40.1"},
     std::string(4097, 'p') + "\n",
     "the password file @FILE has a first line longer than 4096 bytes: not a password"},
    {"PasswordFileWithoutEnd",
     {"--password-file", "/dev/zero", "127.0.40.1"},
     "",
     "the password file /dev/zero has a first line longer than 4096 bytes: not a password"},
    {"SummaryToAFifoNobodyReads",
     {"--summary-json", "@FIFO", "127.0.40.1"},
     "",
     "cannot write the summary to @FIFO: nothing reads from it"},
};

class RefusedUpFront : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedUpFront, WithOneLineAndStatus2InsteadOfReadingOrWaitingForEver) {
    const RefusalCase& c = GetParam();
    // Every case makes both a file and a FIFO, whichever its args actually use.
    const std::string file = TempPath(std::string(c.name) + ".file");
    const std::string fifo = TempPath(std::string(c.name) + ".fifo");
    WriteFile(file, c.fileText);
    // Keeping the file private means the warning about files others can read cannot come first on
    // stderr and break the prefix check below.
    chmod(file.c_str(), 0600);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Replaces every @FILE, then every @FIFO, with the case's paths. Each replacement restarts the
    // search at the front of the text.
    auto paths = [&](std::string text) {
        for (const auto& [word, path] : {std::pair{"@FILE", file}, std::pair{"@FIFO", fifo}})
            for (std::size_t at; (at = text.find(word)) != std::string::npos;)
                text.replace(at, std::string(word).size(), path);
        return text;
    };
    // The case's args, with paths filled in, go after the fixed user option. The expected error
    // gets the same substitution.
    ProgramRun run = UpdateOf({});
    for (const std::string& arg : c.args)
        run.args.push_back(paths(arg));
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.err.rfind("movaran: " + paths(c.error) + "\nUsage: movaran ", 0), 0u)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedUpFront, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A first line of exactly 4096 bytes is accepted even with its CR, where 4097 bytes without one
// are refused in kRefusals. The run then reaches the router, fails there, and gives status 1 with
// one summary line.
TEST(PasswordFile, OfTheLongestLineIsTaken) {
    const std::string file = PasswordFile("longest-password", std::string(4096, 'p') + "\r\n");
    chmod(file.c_str(), 0600);
    const ProgramResult result = RunProgram(UpdateOf({"--password-file", file, "127.0.40.2"}));
    // Taken, and the run went on to the router, where nothing listens.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(SummaryLines(result.err).size(), 1u) << result.err;
}

TEST(PasswordFile, ThatOthersCanReadGetsOneWarning) {
    const struct {
        mode_t mode;
        bool warned;
    } kModes[] = {{0600, false}, {0400, false}, {0640, true}, {0604, true}, {0644, true}};
    for (const auto& c : kModes) {
        char mode[8];
        // The mode is formatted as four octal digits, such as "0640", for the trace, the file's
        // name and the expected warning.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
        SCOPED_TRACE(mode);
        const std::string file = PasswordFile(std::string("mode-") + mode, "admin\n");
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        const ProgramResult result =
            RunProgram(UpdateOf({"--password-file", file, "127.0.40.3", "127.0.40.4"}));
        EXPECT_EQ(result.exitCode, 1) << result.err;
        const std::string warning = "movaran: the password file " + file +
                                    " can be read by other users (mode " + mode + "): chmod 600 " +
                                    file + "\n";
        EXPECT_EQ(Count(result.err, warning), c.warned ? 1u : 0u) << result.err;
        // Also rules out a second, differently worded copy of the warning.
        EXPECT_EQ(Count(result.err, "can be read by other users"), c.warned ? 1u : 0u);
    }
}

TEST(TargetsFile, MayStartWithAByteOrderMark) {
    const std::string targets = TempPath("targets-with-bom");
    // The literal is split because a hex escape absorbs every hex digit after it: "\xBF1" would
    // not end at BF.
    WriteFile(targets, "\xEF\xBB\xBF"
                       "127.0.40.5\n127.0.40.6\n");
    const ProgramResult result = RunProgram(UpdateOf({"--targets", targets}));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const std::vector<std::string> lines = SummaryLines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    // The BOM is dropped, so the first address is read intact and its router is tried.
    EXPECT_EQ(lines[0].rfind("127.0.40.5  failed: ", 0), 0u) << lines[0];
    // Only at the start of the file: elsewhere it is still no address.
    WriteFile(targets, "127.0.40.5\n\xEF\xBB\xBF"
                       "127.0.40.6\n");
    // A BOM anywhere else makes that line an invalid address, and the whole command is refused
    // with status 2.
    EXPECT_EQ(RunProgram(UpdateOf({"--targets", targets})).exitCode, 2);
}

class SummaryAtALink : public testing::TestWithParam<bool> {};

TEST_P(SummaryAtALink, IsReplacedAndWhatItNamesIsLeftAlone) {
    const bool dangling = GetParam();
    const std::string name = dangling ? "dangling" : "live";
    const std::string victim = TempPath(name + "-victim");
    const std::string link = TempPath(name + "-summary.json");
    // A live link's target holds kEarlier. A dangling link's target does not exist.
    if (!dangling)
        WriteFile(victim, kEarlier);
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    const ProgramResult result = RunProgram(UpdateOf({"--summary-json", link, "127.0.40.7"}));
    EXPECT_EQ(result.exitCode, 1) << result.err;

    struct stat entry {};
    ASSERT_EQ(lstat(link.c_str(), &entry), 0);
    // A regular file where the link was shows the program replaced the link itself rather than
    // writing through it.
    EXPECT_TRUE(S_ISREG(entry.st_mode)) << "the link is still there";
    const nlohmann::json summary = ReadJson(link);
    ASSERT_TRUE(summary.contains("run")) << ReadFile(link);
    EXPECT_EQ(summary["run"]["state"], "ended");
    // A dangling link's target must not come into being, and a live link's target must keep its
    // old text.
    if (dangling)
        EXPECT_FALSE(std::filesystem::exists(victim)) << "the link's target was created";
    else
        EXPECT_EQ(ReadFile(victim), kEarlier);
}

INSTANTIATE_TEST_SUITE_P(Links, SummaryAtALink, testing::Bool(),
                         [](const auto& info) { return info.param ? "Dangling" : "Live"; });

// Of the three routers, the first's log path is a symbolic link to victim, the second's is a FIFO,
// and the third's is free.
TEST(LogFiles, PlantedLinksAndFifosAreRefusedAndNewOnesAreForOwnerAndGroup) {
    const std::string dir = TempPath("planted-logs");
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string victim = TempPath("log-victim");
    WriteFile(victim, "not a log\n");
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/127.0.40.8.log").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/127.0.40.9.log").c_str(), 0600), 0);
    const std::string summaryPath = TempPath("planted-logs.json");

    ProgramRun run = UpdateOf({"--log-dir", dir, "--summary-json", summaryPath, "127.0.40.8",
                               "127.0.40.9", "127.0.40.10"});
    // With umask 022, a file created as 0644 would stay 0644. The expected 0640 must therefore
    // come from the program's own create mode or chmod.
    run.inChild = [] {
        umask(022);
        return true;
    };
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The victim keeps its text, so the link was never followed.
    EXPECT_EQ(ReadFile(victim), "not a log\n");
    const nlohmann::json summary = ReadJson(summaryPath);
    ASSERT_TRUE(summary.contains("routers")) << ReadFile(summaryPath);
    EXPECT_EQ(summary["routers"][0]["reason"],
              "cannot write the log " + dir + "/127.0.40.8.log: it is a symbolic link");
    EXPECT_EQ(summary["routers"][1]["reason"],
              "cannot write the log " + dir + "/127.0.40.9.log: it is not a plain file");
    // The third went ahead: nothing listens there.
    EXPECT_EQ(summary["routers"][2]["reason"],
              "cannot connect to the login service: refused, nothing listens on port 23 (10061)");
    struct stat log {};
    ASSERT_EQ(stat((dir + "/127.0.40.10.log").c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 0777, 0640u);
}

// The folder, in a mount namespace of the program's own, becomes a full file system of a few
// pages: files can still be made there, but nothing written to them.
bool MountFullFolder(const char* dir) {
    // Runs in the child before the program: a new mount namespace, with every mount made private
    // recursively so the tmpfs does not spread back to the test's namespace, then a 64 KiB tmpfs
    // over dir.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir, "tmpfs", 0, "size=64k") != 0)
        return false;
    // Writes 4096-byte pages of zeros to dir/filler until write stops returning a positive count,
    // which leaves no space for data while new files can still be created.
    char filler[4096] = {};
    std::size_t length = std::strlen(dir);
    // memcpy copies "/filler" with its terminating null (8 bytes), so dir must be shorter than
    // 4192 bytes to fit in path.
    char path[4200];
    std::memcpy(path, dir, length);
    std::memcpy(path + length, "/filler", 8);
    const int fd = open(path, O_WRONLY | O_CREAT, 0600);
    while (fd >= 0 && write(fd, filler, sizeof filler) > 0) {
    }
    // Fails if filler could not be opened or closed.
    return fd >= 0 && close(fd) == 0;
}

TEST(WritesThatFail, AreToldOnceRecordedAndFailTheRunThoughTheRouterFinished) {
    ASSERT_TRUE(LoadEmbeddedImage());
    SimProcess router("127.0.41.1", {});
    std::string why;
    ASSERT_TRUE(router.Start(&why)) << why;
    const std::string dir = TempPath("full-disk");
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string summaryPath = TempPath("full-disk.json");
    ProgramRun run = UpdateOf({"--log-dir", dir, "--summary-json", summaryPath, "127.0.41.1"});
    const std::string dirCopy = dir;
    // inChild holds dirCopy by reference, so dirCopy must outlive RunProgram, which it does here.
    run.inChild = [&dirCopy] { return MountFullFolder(dirCopy.c_str()); };
    const ProgramResult result = RunProgram(run);
    router.Finish();
    // Exit status 124 is taken to mean the child's setup failed, and the test is skipped rather
    // than failed.
    if (result.exitCode == 124)
        GTEST_SKIP() << "no mount namespace with a file system of its own here";

    const std::string failure =
        "cannot write the log " + dir + "/127.0.41.1.log: No space left on device";
    // The router's log cannot be written, yet the image arrives and the outcome stays "finished".
    // The run still ends with status 1, and the error is printed once and recorded both on the
    // router and on the run.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(Count(result.err, "movaran: " + failure + "\n"), 1u) << result.err;
    EXPECT_TRUE(ImageArrivedWhole(router));
    const nlohmann::json summary = ReadJson(summaryPath);
    ASSERT_TRUE(summary.contains("run")) << ReadFile(summaryPath);
    EXPECT_EQ(summary["routers"][0]["outcome"], "finished");
    EXPECT_EQ(summary["routers"][0]["log_error"], failure);
    EXPECT_EQ(summary["run"]["log_error"], failure);
    EXPECT_EQ(summary["run"]["exit_status"], 1);
}

TEST(WritesThatFail, ASummaryThatCannotBeWrittenFailsTheRun) {
    ASSERT_TRUE(LoadEmbeddedImage());
    SimProcess router("127.0.41.2", {});
    std::string why;
    ASSERT_TRUE(router.Start(&why)) << why;
    // Every write to /dev/full fails with ENOSPC, so the summary can never be written, while the
    // router itself is updated.
    const ProgramResult result =
        RunProgram(UpdateOf({"--summary-json", "/dev/full", "127.0.41.2"}));
    router.Finish();
    EXPECT_TRUE(ImageArrivedWhole(router));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(Count(result.err,
                    "movaran: cannot write the summary to /dev/full: No space left on device\n"),
              1u)
        << result.err;
}

// However early a signal comes, and whether or not a prompt is waiting, the summary says the
// run was interrupted; an earlier run's is never left to pass for this one's.
TEST(SignalBeforeTheRouters, LeavesTheSummaryInterrupted) {
    // A router that keeps the run going until the signal comes.
    SimProcess router("127.0.40.11", {"--login-mode", "silent"});
    std::string why;
    ASSERT_TRUE(router.Start(&why)) << why;
    const std::string summaryPath = TempPath("signal-at-start.json");
    // kEarlier is written again before each signal, so a summary left by the previous pass or by
    // an earlier run would show up as missing "run".
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        WriteFile(summaryPath, kEarlier);
        ProgramRun run = UpdateOf({"--summary-json", summaryPath, "127.0.40.11"});
        // At once as the program has said its first word: before it wrote any summary.
        run.signalAt = SignalAt{"never write it to a device", signal, 0};
        const ProgramResult result = RunProgram(run);
        // The status is 128 plus the signal number; for example, SIGTERM (15) gives 143.
        EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
        const nlohmann::json summary = ReadJson(summaryPath);
        ASSERT_TRUE(summary.contains("run")) << ReadFile(summaryPath);
        EXPECT_EQ(summary["run"]["state"], "interrupted");
        EXPECT_EQ(summary["run"]["exit_status"], 128 + signal);
        // Caught before it started, or in its login.
        EXPECT_NE(summary["routers"][0]["outcome"], "pending");
        EXPECT_NE(summary["routers"][0]["outcome"], "running");
    }
    router.Finish();
}

TEST(SignalBeforeTheRouters, AtTheUserPromptEndsTheRunWithTheSummaryInterrupted) {
    SimProcess router("127.0.40.12", {});
    std::string why;
    ASSERT_TRUE(router.Start(&why)) << why;
    const std::string summaryPath = TempPath("signal-at-prompt.json");
    WriteFile(summaryPath, kEarlier);
    ProgramRun run;
    // With no user and no password in the environment, and stdin a terminal, the program must
    // prompt for the user.
    run.args = {"update", "--summary-json", summaryPath, "127.0.40.12"};
    run.stdinTerminal = true;
    // Typing 0x03 at the prompt is the terminal's default interrupt character, so the terminal
    // delivers SIGINT.
    run.typed = {{"User ID : ", "\x03"}};
    run.timeoutSeconds = 30;
    const ProgramResult result = RunProgram(run);
    const nlohmann::json sim = nlohmann::json::parse(router.Finish(), nullptr, false);

    EXPECT_EQ(result.signal, SIGINT) << result.err;
    // Terminal echo must be back on when the program ends, even though it died at a prompt.
    EXPECT_TRUE(result.echoAtEnd);
    const nlohmann::json summary = ReadJson(summaryPath);
    ASSERT_TRUE(summary.contains("run")) << ReadFile(summaryPath);
    EXPECT_EQ(summary["run"]["state"], "interrupted");
    EXPECT_EQ(summary["run"]["signal"], "SIGINT");
    // The router is "skipped" and has no connection, since the run ended before any login.
    EXPECT_EQ(summary["routers"][0]["outcome"], "skipped");
    EXPECT_EQ(sim["login"]["connections"], 0);
}

} // namespace
