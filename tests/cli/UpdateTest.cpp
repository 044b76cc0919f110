// `movaran update` against simulated routers, each a qrv508-sim process on an address of its
// own, the program with no display and no terminal.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "res/FirmwareIdentity.h"
#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"
#include "tests/support/RouterLoginText.h"
#include "tests/support/ScriptedRouter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>

using namespace movaran::test;

namespace {

// The reason of a router expected to finish. SummaryStart and the outcome checks pick "finished"
// over "failed: reason" when a reason equals it.
const std::string kFinished = "";

// The window's log is taken from a third router, so that its simulator sees no traffic from the
// command-line run. The program's output must be that log once per router.
TEST(UpdateFromTheCommandLine, TwoRoutersGetTheImageAndTheOutputIsTheWindowsLog) {
    ASSERT_TRUE(LoadEmbeddedImage());
    // WindowLog drives the dialog against a simulator of its own and checks that the image
    // arrived, so the embedded image has to be loaded first.
    const std::string windowLog = WindowLog("127.0.14.3");
    ASSERT_FALSE(windowLog.empty());

    SimProcess first("127.0.14.1", {});
    SimProcess second("127.0.14.2", {});
    std::string why;
    ASSERT_TRUE(first.Start(&why)) << why;
    ASSERT_TRUE(second.Start(&why)) << why;
    ProgramRun run;
    run.args = {"update",
                "--user",
                "admin",
                "--password-file",
                PasswordFile("two-routers", "admin\n"),
                "127.0.14.1",
                "127.0.14.2"};
    const ProgramResult result = RunProgram(run);
    // Finish hands back the simulator's record as JSON. Parsing without a callback throws on bad
    // text, which fails the test.
    const nlohmann::json firstJson = nlohmann::json::parse(first.Finish());
    const nlohmann::json secondJson = nlohmann::json::parse(second.Finish());

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // One after the other, each attempt's log as the window shows it, each line under its
    // router's address.
    EXPECT_EQ(result.out, Prefixed("127.0.14.1", windowLog) + Prefixed("127.0.14.2", windowLog));
    EXPECT_TRUE(ImageArrivedWhole(first));
    EXPECT_TRUE(ImageArrivedWhole(second));
    // Each simulator records the login it saw and how many transfers it took; one transfer means
    // the image was sent once, not retried.
    for (const nlohmann::json& json : {firstJson, secondJson}) {
        EXPECT_EQ(json["login"]["user"], "admin");
        EXPECT_EQ(json["login"]["password"], "admin");
        EXPECT_EQ(json["transfers"], 1);
    }
    // The summary lines follow the order of the addresses on the command line. rfind(prefix, 0) ==
    // 0 is a starts-with test, because each line ends with a time that varies.
    const std::vector<std::string> lines = SummaryLines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0].rfind(SummaryStart("127.0.14.1", kFinished, g_nFirmwareSize), 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind(SummaryStart("127.0.14.2", kFinished, g_nFirmwareSize), 0), 0u)
        << lines[1];
}

// One router of a row: its address, the options its simulator starts with, and the reason the
// summary must give for it.
struct RouterCase {
    std::string address;
    std::vector<std::string> simOptions;
    std::string reason; // kFinished, or why it failed
};

// One run of the program against several routers; env is copied into the run as it stands.
struct OutcomeCase {
    const char* name;
    std::vector<RouterCase> routers;
    std::vector<std::string> args; // before the addresses
    std::map<std::string, std::optional<std::string>> env;
    int exitCode;
    // Left empty when standard output is not compared.
    std::string out; // standard output, when it is checked
};

std::ostream& operator<<(std::ostream& out, const OutcomeCase& c) {
    return out << c.name;
}

const std::string kPasswordFile = "--password-file";
// The program's own lines before any router text.
const std::string kLoginStarted14 = "Connecting ...\r\nLogin ...\r\n";

// The password file's path stands in for this word.
const std::string kAdminFile = "@admin-file";
// This file holds "admin\r\nmore\n". Its row expects the router to finish, so only the first line,
// without its CR, may be taken as the password.
const std::string kAdminCrLfFile = "@admin-crlf-file";

// Each reason is matched word for word, in both the summary line and the outcome line. In
// "NothingListens" no simulator is started at the address, so the connection is refused.
const OutcomeCase kOutcomes[] = {
    {"RefusingAndSilentRouters",
     {{"127.0.14.10", {"--login-mode", "refuse"}, "the router refused the login"},
      {"127.0.14.11",
       {"--login-mode", "silent"},
       "the router stopped answering during the login (Timeout !!)"}},
     {"--user", "admin", kPasswordFile, kAdminFile},
     {},
     1,
     Prefixed("127.0.14.10", kLoginStarted14 + kBanner + kPasswordPrompt +
                                 "\r\nError: wrong user ID or password\r\n") +
         Prefixed("127.0.14.11", kLoginStarted14 + "Timeout !!\r\n")},
    {"PasswordFromAFile",
     {{"127.0.14.12", {}, kFinished}},
     {"--user", "admin", kPasswordFile, kAdminFile},
     {},
     0,
     {}},
    {"PasswordFromAFileWithCrLf",
     {{"127.0.14.13", {}, kFinished}},
     {"--user", "admin", kPasswordFile, kAdminCrLfFile},
     {},
     0,
     {}},
    {"PasswordFromTheEnvironment",
     {{"127.0.14.14", {}, kFinished}},
     {"--user", "admin"},
     {{"MOVARAN_PASSWORD", "admin"}},
     0,
     {}},
    {"PasswordFileBeforeTheEnvironment",
     {{"127.0.14.15", {}, kFinished}},
     {"--user", "admin", kPasswordFile, kAdminFile},
     {{"MOVARAN_PASSWORD", "wrong"}},
     0,
     {}},
    {"WrongPasswordFromTheEnvironment",
     {{"127.0.14.16", {}, "the router refused the login"}},
     {"--user", "admin"},
     {{"MOVARAN_PASSWORD", "nimda"}},
     1,
     {}},
    {"NothingListens",
     {{"127.0.14.19",
       {"@absent"},
       "cannot connect to the login service: refused, nothing listens on port 23 (10061)"}},
     {"--user", "admin", kPasswordFile, kAdminFile},
     {},
     1,
     "Connecting ...\r\nConnect error 10061\r\n"},
    {"WriteRequestUnanswered",
     {{"127.0.14.20",
       {"--drop-in", "wrq"},
       "the router did not answer the write request within 10 s"}},
     {"--user", "admin", kPasswordFile, kAdminFile},
     {},
     1,
     {}},
    {"TransferStalls",
     {{"127.0.14.21",
       {"--drop-in", "data:5x1000"},
       "no acknowledgement for 11 s (4 blocks acknowledged)"}},
     {"--user", "admin", kPasswordFile, kAdminFile, "--stall-timeout", "11"},
     {},
     1,
     {}},
    {"RouterEndsTheTransfer",
     {{"127.0.14.22",
       {"--error-at", "3", "--error-code", "2"},
       "the router ended the transfer with error 2"}},
     {"--user", "admin", kPasswordFile, kAdminFile},
     {},
     1,
     {}},
    {"OneFailsTheNextFinishes",
     {{"127.0.14.23", {"--login-mode", "refuse"}, "the router refused the login"},
      {"127.0.14.24", {}, kFinished}},
     {"--user", "admin", kPasswordFile, kAdminFile},
     {},
     1,
     {}},
};

// One row per instance, each with its own addresses, so the simulators of different rows do not
// meet.
class UpdateOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(UpdateOutcome, EachRouterEndsWithItsReasonAndTheStatusSaysWhetherAllFinished) {
    const OutcomeCase& c = GetParam();
    ASSERT_TRUE(LoadEmbeddedImage());
    std::vector<std::unique_ptr<SimProcess>> routers;
    ProgramRun run;
    // The placeholder words become password files named after the row; every other argument passes
    // through unchanged.
    for (const std::string& arg : c.args) {
        if (arg == kAdminFile)
            run.args.push_back(PasswordFile(std::string(c.name) + "-password", "admin\n"));
        else if (arg == kAdminCrLfFile)
            run.args.push_back(PasswordFile(std::string(c.name) + "-password", "admin\r\nmore\n"));
        else
            run.args.push_back(arg);
    }
    // "update" goes in front only after the loop, so the order is update, options, addresses.
    run.args.insert(run.args.begin(), "update");
    run.env = c.env;
    for (const RouterCase& router : c.routers) {
        run.args.push_back(router.address);
        // "@absent" starts no simulator; the null entry keeps routers aligned index for index with
        // c.routers for the image check below.
        if (!router.simOptions.empty() && router.simOptions[0] == "@absent") {
            routers.push_back(nullptr);
            continue;
        }
        routers.push_back(std::make_unique<SimProcess>(router.address, router.simOptions));
        std::string why;
        ASSERT_TRUE(routers.back()->Start(&why)) << why;
    }

    const ProgramResult result = RunProgram(run);
    // Only started simulators are finished, after the program has exited, so their saved images
    // can be read.
    for (const auto& router : routers)
        if (router)
            router->Finish();

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    if (!c.out.empty()) {
        EXPECT_EQ(result.out, c.out);
    }
    const std::vector<std::string> lines = SummaryLines(result.err);
    // One summary line per router, in command-line order.
    ASSERT_EQ(lines.size(), c.routers.size()) << result.err;
    for (std::size_t i = 0; i < c.routers.size(); ++i) {
        const RouterCase& router = c.routers[i];
        const bool finished = router.reason == kFinished;
        // find(...) == 0: the line begins with the address, two spaces, the outcome and two more
        // spaces.
        EXPECT_EQ(lines[i].find(router.address + "  " +
                                (finished ? "finished  " : "failed: " + router.reason + "  ")),
                  0u)
            << lines[i];
        // An outcome line as each router ends, before the summary.
        EXPECT_NE(result.err.find(router.address + ": " +
                                  (finished ? "finished\n" : "failed: " + router.reason + "\n")),
                  std::string::npos)
            << result.err;
        // An absent router has no saved image to compare.
        if (routers[i]) {
            EXPECT_EQ(ImageArrivedWhole(*routers[i]), finished) << router.address;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateOutcome, testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

// Reads the number after " bytes  " (8 characters) as the seconds, or gives -1 when the marker is
// missing. atof stops at the first character that is not part of a number, so "4096 bytes  2.5 s"
// gives 2.5.
double LineSeconds(const std::string& line) {
    const std::size_t bytes = line.rfind(" bytes  ");
    return bytes == std::string::npos ? -1 : std::atof(line.c_str() + bytes + 8);
}

TEST(UpdateFromTheCommandLine, SummaryJsonSaysWhatTheSummaryLinesSay) {
    ASSERT_TRUE(LoadEmbeddedImage());
    // The identity of the embedded image gives the size, digest and test-image flag that the
    // JSON's image object must repeat.
    const CFirmwareIdentity image = IdentifyFirmware(g_pFirmwareImage, g_nFirmwareSize);
    SimProcess finishing("127.0.14.30", {});
    SimProcess refusing("127.0.14.31", {"--login-mode", "refuse"});
    std::string why;
    ASSERT_TRUE(finishing.Start(&why)) << why;
    ASSERT_TRUE(refusing.Start(&why)) << why;
    const std::string jsonPath = TempPath("summary.json");
    ProgramRun run;
    run.args = {"update", "--user",      "admin",      "--summary-json",
                jsonPath, "127.0.14.30", "127.0.14.31"};
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    const ProgramResult result = RunProgram(run);
    finishing.Finish();
    refusing.Finish();
    EXPECT_EQ(result.exitCode, 1) << result.err;

    // With no callback and exceptions off, bad JSON yields a discarded value instead of a throw,
    // so the assertion can print the file.
    const nlohmann::json summary = nlohmann::json::parse(ReadFile(jsonPath), nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << ReadFile(jsonPath);
    EXPECT_EQ(summary["image"]["size"], image.nSize);
    EXPECT_EQ(summary["image"]["sha256"], image.strSha256);
    EXPECT_EQ(summary["image"]["test_image"], image.bTestImage);

    const std::vector<std::string> lines = SummaryLines(result.err);
    const nlohmann::json& routers = summary["routers"];
    ASSERT_EQ(routers.size(), 2u);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json& router = routers[i];
        const bool finished = router["outcome"] == "finished";
        // The reason is read only for failed routers; for the finished one it must be null.
        const std::string reason = finished ? "" : router["reason"].get<std::string>();
        EXPECT_EQ(lines[i].rfind(SummaryStart(router["address"], reason, router["bytes"]), 0), 0u)
            << lines[i] << "\n"
            << router.dump();
        // The JSON's seconds and the line's seconds may differ by just over half a hundredth of a
        // second.
        EXPECT_NEAR(router["seconds"].get<double>(), LineSeconds(lines[i]), 0.0051);
    }

    EXPECT_EQ(routers[0]["address"], "127.0.14.30");
    EXPECT_EQ(routers[0]["outcome"], "finished");
    EXPECT_TRUE(routers[0]["reason"].is_null());
    EXPECT_EQ(routers[0]["bytes"], g_nFirmwareSize);
    // The whole image, sent with no retransmissions, is expected to take 420 blocks.
    EXPECT_EQ(routers[0]["blocks"], 420);
    EXPECT_EQ(routers[0]["retransmissions"], 0);
    EXPECT_GT(routers[0]["seconds"].get<double>(), 0.0);

    EXPECT_EQ(routers[1]["address"], "127.0.14.31");
    EXPECT_EQ(routers[1]["outcome"], "failed");
    EXPECT_EQ(routers[1]["reason"], "the router refused the login");
    // A refused login sends nothing, so both the byte count and the block count stay zero.
    EXPECT_EQ(routers[1]["bytes"], 0);
    EXPECT_EQ(routers[1]["blocks"], 0);
}

// The scripted router asks for the password up to six more times after the user ID, awaiting an
// answer after each prompt.
TEST(UpdateFromTheCommandLine, GivenAnswersAreNotSentForEverToARouterThatKeepsAsking) {
    std::vector<RouterStep> script = {Say("USER_ID: "), AwaitAnswer()};
    for (int i = 0; i < 6; ++i) {
        script.push_back(Say("\r\nError\r\nPassword: "));
        script.push_back(AwaitAnswer());
    }
    ScriptedRouter router("127.0.14.32", script);
    ASSERT_TRUE(router.Ready());
    ProgramRun run;
    run.args = {"update", "--user", "admin", "127.0.14.32"};
    run.env = {{"MOVARAN_PASSWORD", "admin"}};
    const ProgramResult result = RunProgram(run);

    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The user ID and three passwords; the fourth request of a password is not answered.
    EXPECT_EQ(router.Received(), "admin\radmin\radmin\radmin\r");
    const std::vector<std::string> lines = SummaryLines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].rfind(SummaryStart("127.0.14.32",
                                          "the router asked \"Password :\" again after the "
                                          "given answers: they are probably wrong",
                                          0),
                             0),
              0u)
        << lines[0];
}

} // namespace
