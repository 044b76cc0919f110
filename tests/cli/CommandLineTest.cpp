// What the program says about itself, and about arguments it cannot take, with no display.
#include "ProgramRun.h"

#include "res/FirmwareIdentity.h"
#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>

namespace {

// Appended to stderr after every one-line argument error, and compared exactly, so it must follow
// the program's option list word for word.
const std::string kUsage =
    "Usage: movaran [--help | --version | search [--all] [--interface NAME] | update [--targets "
    "FILE] [--jobs N] [--max-failures N] [--user NAME] [--password-file FILE] [--summary-json "
    "FILE] [--log-dir DIR] [--stall-timeout SECONDS] [--retransmit MODE] [--interface NAME] "
    "ADDRESS...]\n";

TEST(CommandLine, VersionNamesTheProgramAndTheEmbeddedImage) {
    // The identity compared below is read from g_pFirmwareImage and g_nFirmwareSize, so the
    // embedded image must load first.
    ASSERT_TRUE(LoadEmbeddedImage());
    const CFirmwareIdentity image = IdentifyFirmware(g_pFirmwareImage, g_nFirmwareSize);
    const ProgramResult run = RunProgram({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The third line depends on whether IdentifyFirmware reports the built-in image as the test
    // image.
    const std::string testImageLine =
        image.bTestImage
            ? "This is the generated test image, not firmware: never write it to a device.\n"
            : "This is the image the program was built with, not the test image.\n";
    // The whole stdout is compared, so any extra or reordered line fails the test.
    EXPECT_EQ(run.out, std::string("movaran ") + MOVARAN_VERSION +
                           "\nFirmware image: " + std::to_string(image.nSize) + " bytes, SHA-256 " +
                           image.strSha256 + "\n" + testImageLine);
}

TEST(CommandLine, HelpSaysWhatTheProgramDoesWithEveryCommandAndOption) {
    const ProgramResult run = RunProgram({"--help"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("firmware image"), std::string::npos) << run.out;
    // Only the presence of each word is checked; the defaults below are checked by pattern.
    for (const char* word : {"--help", "--version", "search", "--all", "update", "ADDRESS",
                             "--targets", "--jobs", "--max-failures", "--user", "--password-file",
                             "--summary-json", "--log-dir", "--stall-timeout", "MOVARAN_PASSWORD"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word << " missing from:\n" << run.out;
    // The default comes from the option's declaration.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("--stall-timeout SECONDS=60 "))) << run.out;
    // The help line must name fixed as the default, give the description after one or more spaces,
    // and describe fixed and then adaptive on that same line.
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex("--retransmit MODE=fixed +when to send a block "
                                              "again: fixed, [^\n]*; adaptive, ")))
        << run.out;
}

struct BadArgumentCase {
    const char* name;
    // Every "@NAME" is swapped for a real path before the run.
    std::vector<std::string> args; // "@NAME": the path of the file kFiles names so
    std::string error;             // the one-line error, after "movaran: "; "@NAME" as in args
    // Copied into the run as given; by default it adds no entries.
    std::map<std::string, std::optional<std::string>> env = {};
};

// Files the arguments name, by the word that stands for their path.
const std::map<std::string, std::string> kFiles = {
    {"@targets-bad-line", "127.0.0.2\n# a comment\n\nfoo\n"},
    {"@targets-multicast", "127.0.0.2   # the first\n224.1.1.1\n"},
    {"@targets-empty", "# none yet\n\n"},
    {"@empty-password", "\nadmin\n"},
    {"@admin-password", "admin\n"},
};

// The word's file, written the first time it is asked for.
std::string FileFor(const std::string& word) {
    // Static, so each file is written once per test process and a word always maps to the same
    // path, even when a case names it twice, as SummaryOverThePasswordFile must for the overwrite
    // check.
    static std::map<std::string, std::string> paths;
    auto [path, added] = paths.try_emplace(word);
    if (added) {
        // Named after the word without its leading "@".
        path->second = TempPath(word.substr(1));
        WriteFile(path->second, kFiles.at(word));
    }
    return path->second;
}

std::string WithPaths(std::string text) {
    // Each occurrence of each word is replaced, in arguments and expected errors alike, so both
    // name the same path.
    for (const auto& [word, content] : kFiles)
        for (std::size_t at; (at = text.find(word)) != std::string::npos;)
            text.replace(at, word.size(), FileFor(word));
    return text;
}

// Lets gtest print a failing case by its name rather than its bytes.
std::ostream& operator<<(std::ostream& out, const BadArgumentCase& c) {
    return out << c.name;
}

// Each case must exit with status 2, print nothing on stdout and write one error line followed by
// the usage; the password-related cases name files and environment variables so that the error
// each one expects is the first the program meets.
const BadArgumentCase kBadArguments[] = {
    {"UnknownOption", {"--bogus"}, "The following argument was not expected: --bogus"},
    {"UnknownCommand", {"upgrade"}, "The following argument was not expected: upgrade"},
    {"UpdateWithoutAddress", {"update"}, "ADDRESS is required"},
    {"ShortAddress", {"update", "127.0.0"}, "ADDRESS: not an IPv4 address: 127.0.0"},
    {"OctetTooLarge", {"update", "127.0.0.256"}, "ADDRESS: not an IPv4 address: 127.0.0.256"},
    {"HostName", {"update", "router.lan"}, "ADDRESS: not an IPv4 address: router.lan"},
    {"SecondBadAddress",
     {"update", "127.0.0.1", "1.2.3.4.5"},
     "ADDRESS: not an IPv4 address: 1.2.3.4.5"},
    {"PasswordAsArgument",
     {"update", "--password", "secret", "127.0.0.1"},
     "no --password: other users can read a command line; give --password-file FILE or "
     "MOVARAN_PASSWORD"},
    {"PasswordAsArgumentWithEquals",
     {"update", "--password=secret", "127.0.0.1"},
     "no --password: other users can read a command line; give --password-file FILE or "
     "MOVARAN_PASSWORD"},
    {"UserWithoutName", {"update", "127.0.0.1", "--user"}, "--user: 1 required NAME missing"},
    {"StallTimeoutZero",
     {"update", "--stall-timeout", "0", "127.0.0.1"},
     "--stall-timeout: Value 0 not in range 1 to 86400"},
    {"StallTimeoutNotANumber",
     {"update", "--stall-timeout", "soon", "127.0.0.1"},
     "--stall-timeout: Value soon not in range 1 to 86400"},
    {"RetransmitModeUnknown",
     {"update", "--retransmit", "fast", "127.0.0.1"},
     "--retransmit: Value fast is neither fixed nor adaptive"},
    {"SearchTakesNoAddress",
     {"search", "127.0.0.1"},
     "The following argument was not expected: 127.0.0.1"},
    {"VersionWithACommand",
     {"--version", "search"},
     "give one of --help, --version, search or update"},
    {"UnwritableSummary",
     {"update", "--summary-json", "/nonexistent/summary.json", "127.0.0.1"},
     "cannot write the summary to /nonexistent/summary.json: No such file or directory"},
    {"UnreadablePasswordFile",
     {"update", "--password-file", "/nonexistent/password", "127.0.0.1"},
     "cannot read the password file /nonexistent/password: No such file or directory"},
    // Many routers at once, and where they come from.
    {"NoJobs", {"update", "--jobs", "0", "127.0.0.1"}, "--jobs: Value 0 not in range 1 to 1000"},
    {"NegativeMaxFailures",
     {"update", "--max-failures", "-1", "127.0.0.1"},
     "--max-failures: Value must be non-negative"},
    {"StallTimeoutNoLongerThanTheRetransmission",
     {"update", "--stall-timeout", "10", "127.0.0.1"},
     "--stall-timeout 10 is not longer than the router's 10 s retransmission: the first lost "
     "block would end the transfer"},
    {"UnspecifiedNetwork",
     {"update", "0.0.0.0"},
     "ADDRESS: not a router's address: 0.0.0.0 (the unspecified network 0.0.0.0/8)"},
    {"LimitedBroadcast",
     {"update", "127.0.0.2", "255.255.255.255"},
     "ADDRESS: not a router's address: 255.255.255.255 (the broadcast address)"},
    {"Multicast",
     {"update", "224.0.0.251"},
     "ADDRESS: not a router's address: 224.0.0.251 (multicast)"},
    {"Reserved", {"update", "240.0.0.1"}, "ADDRESS: not a router's address: 240.0.0.1 (reserved)"},
    // The test's namespace has loopback alone: 127.0.0.1/8.
    {"BroadcastOfAnOwnNetwork",
     {"update", "127.255.255.255"},
     "ADDRESS: not a router's address: 127.255.255.255 (the broadcast address of one of this "
     "machine's networks)"},
    {"BadLineInTheTargets",
     {"update", "--targets", "@targets-bad-line"},
     "@targets-bad-line line 4: not an IPv4 address: foo"},
    {"MulticastInTheTargets",
     {"update", "127.0.0.3", "--targets", "@targets-multicast"},
     "@targets-multicast line 2: not a router's address: 224.1.1.1 (multicast)"},
    {"NoTargetsFile",
     {"update", "--targets", "/nonexistent/targets"},
     "cannot read the targets file /nonexistent/targets: No such file or directory"},
    {"EmptyTargets", {"update", "--targets", "@targets-empty"}, "the targets list names no router"},
    // The answers: what is known to fail fails before any router is contacted.
    {"EmptyPasswordFile",
     {"update", "--user", "admin", "--password-file", "@empty-password", "127.0.0.1"},
     "the password file @empty-password holds no password on its first line"},
    {"EmptyPasswordInTheEnvironment",
     {"update", "--user", "admin", "127.0.0.1"},
     "MOVARAN_PASSWORD is set but empty",
     {{"MOVARAN_PASSWORD", ""}}},
    {"NoUserAndNoTerminal",
     {"update", "127.0.0.1"},
     "no --user, and no terminal to ask for the user ID on",
     {{"MOVARAN_PASSWORD", "admin"}}},
    {"NoPasswordAndNoTerminal",
     {"update", "--user", "admin", "127.0.0.1"},
     "no password (--password-file or MOVARAN_PASSWORD), and no terminal to ask for it on",
     {{"MOVARAN_PASSWORD", std::nullopt}}},
    // Had the empty user ID taken the next word, the address would be missing instead.
    {"EmptyUserTakesNoWord",
     {"update", "--user=", "127.0.0.1"},
     "no password (--password-file or MOVARAN_PASSWORD), and no terminal to ask for it on",
     {{"MOVARAN_PASSWORD", std::nullopt}}},
    {"DoubleDashEndsTheOptions",
     {"update", "--user", "admin", "--", "--jobs"},
     "ADDRESS: not an IPv4 address: --jobs"},
    {"SummaryOverThePasswordFile",
     {"update", "--user", "admin", "--password-file", "@admin-password", "--summary-json",
      "@admin-password", "127.0.0.1"},
     "the summary would overwrite the password file @admin-password"},
    {"LogFolderIsAFile",
     {"update", "--user", "admin", "--log-dir", "@admin-password", "127.0.0.1"},
     "the log folder @admin-password is not a folder",
     {{"MOVARAN_PASSWORD", "admin"}}},
};

class BadArgument : public testing::TestWithParam<BadArgumentCase> {};

TEST_P(BadArgument, GivesOneLineTheUsageAndStatus2) {
    // A fresh ProgramRun per case, so no arguments or environment carry over.
    const BadArgumentCase& c = GetParam();
    ProgramRun program;
    for (const std::string& arg : c.args)
        program.args.push_back(WithPaths(arg));
    program.env = c.env;
    const ProgramResult run = RunProgram(program);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // stderr must hold exactly one line before the usage, with paths filled in as in the
    // arguments.
    EXPECT_EQ(run.err, "movaran: " + WithPaths(c.error) + "\n" + kUsage);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArgument, testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
