// Update from the main window against the simulated router: login, then the image.
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"

#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"
#include "tests/support/SimulatedRouter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace movaran::test;

namespace {

TEST(UpdateEndToEnd, LogsInAndWritesTheImageByteForByte) {
    ASSERT_TRUE(LoadEmbeddedImage());
    qrv508sim::Simulator router(SimulatedRouterAt("127.0.4.1"));
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Operator person(window, {Type("admin"), Type("admin")});
        PressUpdate(window, "127.0.4.1");
        // The controls must turn busy at once on pressing update, before any network reply.
        EXPECT_EQ(StatesOf(window), kBusy);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 150000))
            << "log: " << Log(window);

        // The expected log: the login line, the banner, the password prompt, the welcome text,
        // then the empty line pair written when the upload starts.
        EXPECT_EQ(Log(window), kLoginStarted + kBanner + kPasswordPrompt +
                                   "\r\nWelcome.\r\n\r\nQRV508> " + "\r\n\r\n");
        EXPECT_EQ(person.Labels(), (std::vector<std::string>{"User ID :", "Password :"}));
        EXPECT_TRUE(LoginQuiet(dlg));
    });

    ASSERT_TRUE(router.wait_for_transfer(qrv508sim::Millis(10000)));
    router.stop();
    const qrv508sim::SimResult result = router.result();
    // The simulator must have accepted exactly the two typed answers, over a single connection.
    EXPECT_EQ(result.login.outcome, qrv508sim::LoginOutcome::Accepted);
    EXPECT_EQ(result.login.user, "admin");
    EXPECT_EQ(result.login.password, "admin");
    EXPECT_EQ(result.login.connections, 1u);
    EXPECT_EQ(result.transfer.state, qrv508sim::TransferState::Complete);
    const std::vector<std::uint8_t> image = router.image();
    ASSERT_EQ(image.size(), g_nFirmwareSize);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), g_pFirmwareImage))
        << "the image arrived changed";
}

// This test needs no image, because a refused login must never reach the transfer.
TEST(UpdateEndToEnd, RefusedLoginEndsWithTheRoutersWordsAndSendsNoImage) {
    qrv508sim::SimConfig config = SimulatedRouterAt("127.0.4.2");
    config.login_mode = qrv508sim::LoginMode::Refuse;
    qrv508sim::Simulator router(config);
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Operator person(window, {Type("admin"), Type("admin")});
        PressUpdate(window, "127.0.4.2");
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000));
        EXPECT_EQ(Log(window), kLoginStarted + kBanner + kPasswordPrompt +
                                   "\r\nError: wrong user ID or password\r\n");
        EXPECT_TRUE(LoginQuiet(dlg));
    });
    // The router is stopped without waiting for a transfer, since none may come; transfers must be
    // 0.
    router.stop();
    EXPECT_EQ(router.result().login.outcome, qrv508sim::LoginOutcome::Refused);
    EXPECT_EQ(router.result().transfers, 0u);
}

} // namespace
