// `movaran update` logs in through telnet daemons we did not write, Debian's, each in a network
// namespace of the test's own, and writes the image to qrv508-sim on the same address (its
// login service moved off port 23). A router whose text echoes the password shows "****" on
// standard output and in the log file. A router that cuts its prompt words in two is logged in
// to as well.
#include "ProgramRun.h"
#include "UpdateSupport.h"

#include "tests/support/EmbeddedImage.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/RouterLoginText.h"
#include "tests/support/TelnetDaemon.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kDaemonAddress = "127.0.0.23";
const std::string kStarted = "Connecting ...\r\nLogin ...\r\n";
const std::string kWelcome = "\r\nWelcome.\r\n\r\nQRV508> ";
// busybox's telnetd opens a session with a line end of its own, through the terminal.
const std::string kBusyboxStart = "\r\r\n";

struct DaemonCase {
    const char* name;
    TelnetDaemon::Kind kind;
    bool echoPassword;
    std::string out; // the router's part of standard output and of the log file
    friend void PrintTo(const DaemonCase& c, std::ostream* os) { *os << c.name; }
};

const DaemonCase kDaemonCases[] = {
    // It turns the terminal's echo off when told that we will not echo.
    {"InetutilsTelnetd", TelnetDaemon::Kind::Inetutils, false,
     kBanner + kPasswordPrompt + kWelcome},
    // It leaves echo on: the user ID comes back.
    {"BusyboxTelnetd", TelnetDaemon::Kind::Busybox, false,
     kBusyboxStart + kBanner + "admin\r\n" + kPasswordPrompt + kWelcome},
    {"BusyboxTelnetdEchoingThePassword", TelnetDaemon::Kind::Busybox, true,
     kBusyboxStart + kBanner + "admin\r\n" + kPasswordPrompt + "****\r\n" + kWelcome},
};

class DaemonFromTheCommandLine : public testing::TestWithParam<DaemonCase> {};

TEST_P(DaemonFromTheCommandLine, LogsInAndTheImageArrivesWhole) {
    const DaemonCase& c = GetParam();
    std::string why;
    if (!TelnetDaemon::Installed(c.kind, &why))
        GTEST_SKIP() << why << " is missing (scripts/install-deps test installs it)";
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    ASSERT_TRUE(LoadEmbeddedImage());
    TelnetDaemon daemon(c.kind, kDaemonAddress, c.echoPassword);
    ASSERT_TRUE(daemon.Start(&why)) << why;
    SimProcess router(kDaemonAddress, {"--login-port", "2323"});
    ASSERT_TRUE(router.Start(&why)) << why;

    const std::string logDir = TempPath(std::string("daemon-logs-") + c.name);
    ProgramRun run;
    run.args = {"update",
                "--user",
                "admin",
                "--password-file",
                PasswordFile(std::string("daemon-") + c.name, "s3cret\n"),
                "--log-dir",
                logDir,
                kDaemonAddress};
    const ProgramResult result = RunProgram(run);
    router.Finish();

    EXPECT_EQ(result.exitCode, 0) << result.err << daemon.Output();
    EXPECT_EQ(result.out, kStarted + c.out + "\r\n\r\n");
    EXPECT_EQ(ReadFile(logDir + "/" + kDaemonAddress + ".log"), result.out);
    EXPECT_EQ(result.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(daemon.Answers(), "admin\ns3cret\n");
    EXPECT_TRUE(ImageArrivedWhole(router));
}

INSTANTIATE_TEST_SUITE_P(Daemons, DaemonFromTheCommandLine, testing::ValuesIn(kDaemonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplitPromptWords, TheLoginGoesThroughAndTheOutputIsTheWindowsLog) {
    ASSERT_TRUE(LoadEmbeddedImage());
    const std::vector<std::string> split = {"--login-mode", "split", "--split-gap-ms", "200"};
    const std::string windowLog = WindowLog("127.0.27.1", split);
    ASSERT_EQ(windowLog, kStarted + kBanner + kPasswordPrompt + kWelcome + "\r\n\r\n");

    SimProcess router("127.0.27.2", split);
    std::string why;
    ASSERT_TRUE(router.Start(&why)) << why;
    const ProgramResult result = RunProgram({"update", "--user", "admin", "--password-file",
                                             PasswordFile("split", "admin\n"), "127.0.27.2"});
    router.Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, windowLog);
    EXPECT_TRUE(ImageArrivedWhole(router));
}

} // namespace
