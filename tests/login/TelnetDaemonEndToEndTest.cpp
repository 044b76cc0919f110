// Update from the main window through telnet daemons we did not write, Debian's, each in a
// network namespace of the test's own; the image goes to qrv508-sim on the same address, its
// login service moved off port 23. The window shows the router's text as it comes, an echoed
// password included.
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"

#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/SimulatedRouter.h"
#include "tests/support/TelnetDaemon.h"

#include <gtest/gtest.h>

#include <vector>

using namespace movaran::test;

namespace {

// The daemon takes port 23 on this address inside the test's own namespace, and the simulator
// takes its transfer on the same address.
const char* const kDaemonAddress = "127.0.0.23";
// Ends every expected router log in this file, after the password prompt.
const std::string kWelcome = "\r\nWelcome.\r\n\r\nQRV508> ";
// busybox's telnetd opens a session with a line end of its own, through the terminal.
const std::string kBusyboxStart = "\r\r\n";

struct WindowDaemonCase {
    const char* name;
    TelnetDaemon::Kind kind;
    bool echoPassword;
    std::string logged; // the router's part of the log
    friend void PrintTo(const WindowDaemonCase& c, std::ostream* os) { *os << c.name; }
};

// The busybox rows also expect the typed user ID, "admin\r\n", in the log. The echoing row adds
// "s3cret\r\n" after the password prompt, because the window logs whatever the router sends.
const WindowDaemonCase kWindowDaemonCases[] = {
    {"InetutilsTelnetd", TelnetDaemon::Kind::Inetutils, false,
     kBanner + kPasswordPrompt + kWelcome},
    {"BusyboxTelnetd", TelnetDaemon::Kind::Busybox, false,
     kBusyboxStart + kBanner + "admin\r\n" + kPasswordPrompt + kWelcome},
    {"BusyboxTelnetdEchoingThePassword", TelnetDaemon::Kind::Busybox, true,
     kBusyboxStart + kBanner + "admin\r\n" + kPasswordPrompt + "s3cret\r\n" + kWelcome},
};

class DaemonFromTheWindow : public testing::TestWithParam<WindowDaemonCase> {};

TEST_P(DaemonFromTheWindow, LogsInAndTheImageArrivesWhole) {
    const WindowDaemonCase& c = GetParam();
    std::string why;
    // A daemon that is not installed skips its row instead of failing it.
    if (!TelnetDaemon::Installed(c.kind, &why))
        GTEST_SKIP() << why << " is missing (scripts/install-deps test installs it)";
    // The namespace is entered before the daemon or the simulator binds, so both bind inside it.
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    ASSERT_TRUE(LoadEmbeddedImage());
    TelnetDaemon daemon(c.kind, kDaemonAddress, c.echoPassword);
    ASSERT_TRUE(daemon.Start(&why)) << why;
    qrv508sim::SimConfig config = SimulatedRouterAt(kDaemonAddress);
    // Moves the simulator's login service to 2323, leaving port 23 on the shared address to the
    // daemon.
    config.login_port = 2323;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start(&why)) << why;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Operator person(window, {Type("admin"), Type("s3cret")});
        PressUpdate(window, kDaemonAddress);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 150000))
            << "log: " << Log(window) << "\ndaemon: " << daemon.Output();
        EXPECT_EQ(Log(window), kLoginStarted + c.logged + "\r\n\r\n");
        EXPECT_EQ(person.Labels(), (std::vector<std::string>{"User ID :", "Password :"}));
        EXPECT_TRUE(LoginQuiet(dlg));
    });
    // Checked after the dialog has closed; the daemon reports each answer as a line ending in
    // "\n".
    EXPECT_EQ(daemon.Answers(), "admin\ns3cret\n");

    ASSERT_TRUE(router.wait_for_transfer(qrv508sim::Millis(10000)));
    router.stop();
    EXPECT_EQ(router.result().transfer.state, qrv508sim::TransferState::Complete);
    // The image must arrive at full length and byte for byte the same as the embedded one.
    const std::vector<std::uint8_t> image = router.image();
    ASSERT_EQ(image.size(), g_nFirmwareSize);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), g_pFirmwareImage))
        << "the image arrived changed";
}

INSTANTIATE_TEST_SUITE_P(Daemons, DaemonFromTheWindow, testing::ValuesIn(kWindowDaemonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the simulator splitting its prompt words across sends, the log and the labels must come out
// exactly as they do for an unsplit login.
TEST(SplitPromptWordsEndToEnd, TheSimulatorsSplitWordsLogIn) {
    ASSERT_TRUE(LoadEmbeddedImage());
    qrv508sim::SimConfig config = SimulatedRouterAt("127.0.4.52");
    config.login_mode = qrv508sim::LoginMode::Split;
    qrv508sim::Simulator router(config);
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Operator person(window, {Type("admin"), Type("admin")});
        PressUpdate(window, "127.0.4.52");
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 150000))
            << "log: " << Log(window);
        EXPECT_EQ(Log(window), kLoginStarted + kBanner + kPasswordPrompt + kWelcome + "\r\n\r\n");
        EXPECT_EQ(person.Labels(), (std::vector<std::string>{"User ID :", "Password :"}));
    });
    ASSERT_TRUE(router.wait_for_transfer(qrv508sim::Millis(10000)));
    router.stop();
    EXPECT_EQ(router.result().login.outcome, qrv508sim::LoginOutcome::Accepted);
    EXPECT_EQ(router.result().transfer.state, qrv508sim::TransferState::Complete);
}

} // namespace
