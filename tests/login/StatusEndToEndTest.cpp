// The status line through an update from the main window against the simulated router: each
// phase in order, the outcome at the end, the log exactly as it is without the line.
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"

#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"
#include "tests/support/SimulatedRouter.h"
#include "tests/support/StatusTrace.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace movaran::test;

namespace {

// Inserts a comma every three digits from the right. For 1234567 the size is 7, so commas go in at
// 4 and then 1, giving "1,234,567". The loop stops at 0, so 123 gets no leading comma.
std::string Grouped(unsigned long long value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

// True when the keyboard focus is on the update button itself.
bool FocusOnUpdate(QWidget* window) {
    return window->focusWidget() == Control(window, IDC_UPDATE);
}

// True when the focus is on the address control or on any widget inside it; a window with no focus
// gives false.
bool InAddressField(QWidget* window) {
    QWidget* focused = window->focusWidget();
    return focused != nullptr && Control(window, IDC_ADDRESS)->isAncestorOf(focused);
}

TEST(StatusEndToEnd, FullUpdateShowsEachPhaseThenWhatWasAcknowledged) {
    ASSERT_TRUE(LoadEmbeddedImage());
    const char* address = "127.0.10.1";
    qrv508sim::Simulator router(SimulatedRouterAt(address));
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;
    // Counts 4096-byte blocks plus one, so 10000 bytes gives 3. A size that is an exact multiple,
    // such as 8192, also gives 3, counting a last empty block.
    const unsigned blocks = g_nFirmwareSize / 4096 + 1;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // The trace is made before the keypress, so it records every status from the first phase
        // onward.
        StatusTrace trace(window);
        Operator person(window, {Type("admin"), Type("admin")});
        // Update from the keyboard: Enter in the address field.
        TypeInto(window, IDC_ADDRESS, address);
        // Enter in the address field starts the update, just as the button does. The wait allows
        // up to 150 s for the whole transfer.
        PressKey(window, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 150000))
            << "log: " << Log(window);

        const std::string at = std::string(" ") + address;
        // "Logging in to" returns after each prompt once its answer is sent, so it appears three
        // times.
        const std::vector<std::string> login = {
            "Connecting to" + at + "...",
            "Logging in to" + at + "...",
            "The router asks for: User ID",
            "Logging in to" + at + "...",
            "The router asks for: Password",
            "Logging in to" + at + "...",
            "Logged in. Waiting for" + at + " to accept the image...",
        };
        const std::vector<StatusShot>& shots = trace.Shots();
        // There must be at least one upload shot between the login phases and the final outcome
        // shot.
        ASSERT_GT(shots.size(), login.size() + 1) << "no upload phase";
        for (std::size_t i = 0; i < login.size(); ++i) {
            EXPECT_EQ(shots[i].text, login[i]) << "step " << i;
            EXPECT_FALSE(shots[i].warning) << shots[i].text;
            EXPECT_FALSE(shots[i].progressShown) << shots[i].text;
        }
        // Then block after block, with the bar, never going back.
        const std::regex uploading("Uploading to " + std::string(address) + ": block ([0-9]+) of " +
                                   std::to_string(blocks));
        int previous = -1;
        // Walks every shot from the first upload shot up to, but not including, the last one.
        // Block numbers must rise strictly, and the bar's value and maximum must follow the block
        // count.
        for (std::size_t i = login.size(); i + 1 < shots.size(); ++i) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(shots[i].text, match, uploading)) << shots[i].text;
            const int block = std::stoi(match[1]);
            EXPECT_GT(block, previous) << shots[i].text;
            previous = block;
            EXPECT_TRUE(shots[i].progressShown) << shots[i].text;
            EXPECT_EQ(shots[i].progressValue, block);
            EXPECT_EQ(shots[i].progressMaximum, static_cast<int>(blocks));
        }
        // The upload phase starts at block 0, before any data block is counted.
        EXPECT_EQ(shots[login.size()].text,
                  "Uploading to" + at + ": block 0 of " + std::to_string(blocks))
            << "the first upload step is the accepted write request";

        const StatusShot done = trace.Last();
        // The duration matches either a tenth-second form such as "4.2 s" or a minutes form such
        // as "1 min 05 s".
        EXPECT_TRUE(std::regex_match(
            done.text, std::regex("Update acknowledged: " + Grouped(g_nFirmwareSize) +
                                  " bytes in " + std::to_string(blocks) + " blocks by " + address +
                                  " in [0-9]+(\\.[0-9] s| min [0-9]{2} s)\\.")))
            << done.text;
        EXPECT_FALSE(done.warning);
        EXPECT_FALSE(done.progressShown);

        // The status line adds nothing to the log; it matches the log of the update test.
        EXPECT_EQ(Log(window), kLoginStarted + kBanner + kPasswordPrompt +
                                   "\r\nWelcome.\r\n\r\nQRV508> " + "\r\n\r\n");
        EXPECT_TRUE(InAddressField(window)) << "the focus went back where Enter was pressed";
    });
    // Runs after the dialog has closed. The router gets another 10 s to finish its side before it
    // is stopped.
    ASSERT_TRUE(router.wait_for_transfer(qrv508sim::Millis(10000)));
    router.stop();
    EXPECT_EQ(router.result().transfer.state, qrv508sim::TransferState::Complete);
}

TEST(StatusEndToEnd, RefusedLoginSaysSoInWords) {
    const char* address = "127.0.10.2";
    qrv508sim::SimConfig config = SimulatedRouterAt(address);
    config.login_mode = qrv508sim::LoginMode::Refuse;
    qrv508sim::Simulator router(config);
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        StatusTrace trace(window);
        Operator person(window, {Type("admin"), Type("wrong")});
        PressUpdate(window, address);
        // Only the last two statuses are fixed: the final login phase, then the refusal shown as a
        // warning with no bar.
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000));
        const std::vector<std::string> texts = trace.Texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[texts.size() - 2], std::string("Logging in to ") + address + "...");
        EXPECT_EQ(texts.back(), "The router refused the login.");
        EXPECT_TRUE(trace.Last().warning);
        EXPECT_FALSE(trace.Last().progressShown);
        EXPECT_EQ(Log(window), kLoginStarted + kBanner + kPasswordPrompt +
                                   "\r\nError: wrong user ID or password\r\n");
        // After a refusal the focus goes back to the update button, because the button started
        // this update.
        EXPECT_TRUE(FocusOnUpdate(window)) << "the button that was pressed";
    });
    router.stop();
    EXPECT_EQ(router.result().transfers, 0u);
}

} // namespace
