// What the program says about itself, and about arguments it cannot take, with no display.
#include "ProgramRun.h"

#include "res/FirmwareIdentity.h"
#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

const std::string kUsage = "Usage: movaran [--help | --version | search | update [--user NAME] "
                           "[--password-file FILE] [--summary-json FILE] [--stall-timeout "
                           "SECONDS] ADDRESS...]\n";

TEST(CommandLine, VersionNamesTheProgramAndTheEmbeddedImage) {
    ASSERT_TRUE(LoadEmbeddedImage());
    const CFirmwareIdentity image = IdentifyFirmware(g_pFirmwareImage, g_nFirmwareSize);
    const ProgramResult run = RunProgram({"--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string testImageLine =
        image.bTestImage
            ? "This is the generated test image, not firmware: never write it to a device.\n"
            : "This is the image the program was built with, not the test image.\n";
    EXPECT_EQ(run.out, std::string("movaran ") + MOVARAN_VERSION +
                           "\nFirmware image: " + std::to_string(image.nSize) + " bytes, SHA-256 " +
                           image.strSha256 + "\n" + testImageLine);
}

TEST(CommandLine, HelpSaysWhatTheProgramDoesWithEveryCommandAndOption) {
    const ProgramResult run = RunProgram({"--help"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("firmware image"), std::string::npos) << run.out;
    for (const char* word :
         {"--help", "--version", "search", "update", "ADDRESS", "--user", "--password-file",
          "--summary-json", "--stall-timeout", "MOVARAN_PASSWORD"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word << " missing from:\n" << run.out;
    // The default comes from the option's declaration.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("--stall-timeout SECONDS=60 "))) << run.out;
}

struct BadArgumentCase {
    const char* name;
    std::vector<std::string> args;
    const char* error; // the one-line error, after "movaran: "
};

std::ostream& operator<<(std::ostream& out, const BadArgumentCase& c) {
    return out << c.name;
}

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
};

class BadArgument : public testing::TestWithParam<BadArgumentCase> {};

TEST_P(BadArgument, GivesOneLineTheUsageAndStatus2) {
    const BadArgumentCase& c = GetParam();
    const ProgramResult run = RunProgram(c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("movaran: ") + c.error + "\n" + kUsage);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArgument, testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
