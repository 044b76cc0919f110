// Search, then Update, against one simulated router across a veth link: the address the
// search found is the one the login and the upload use, and the image arrives whole.
#include "tests/support/OwnNetwork.h"
#include "tests/support/PeerHost.h"
#include "SearchWindow.h"

#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"

#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

using namespace movaran::test;

namespace {

// Whenever a prompt opens over the main window, types "admin" into it and presses OK.
class AdminAtTheKeyboard {
public:
    // Polls every 20 ms and answers each new modal prompt once. The last prompt answered is held
    // in a QPointer, which reads as null once that prompt is deleted, so a later timeout over the
    // same still-open prompt does not click it twice.
    explicit AdminAtTheKeyboard(QWidget* mainWindow) {
        QObject::connect(&m_poll, &QTimer::timeout, [this, mainWindow] {
            QWidget* prompt = ActiveModal();
            if (prompt == nullptr || prompt == mainWindow || !prompt->isVisible() ||
                prompt == m_lastAnswered)
                return;
            m_lastAnswered = prompt;
            // The label is recorded before answering, so the test can check that exactly two
            // prompts came, user first and then password.
            m_labels.push_back(Text(prompt, IDC_INPUT_PROMPT));
            TypeInto(prompt, IDC_INPUT_TEXT, "admin");
            Click(prompt, IDOK);
        });
        m_poll.start(20);
    }
    const std::vector<std::string>& Labels() const { return m_labels; }

private:
    QTimer m_poll;
    QPointer<QWidget> m_lastAnswered;
    std::vector<std::string> m_labels;
};

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SearchThenUpdate, TheFoundAddressIsTheOneLoggedInToAndWritten) {
    ASSERT_TRUE(LoadEmbeddedImage());
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file. Only the name is
    // handed on, so the descriptor is closed at once.
    char saved[] = "/tmp/movaran-search-image-XXXXXX";
    const int savedFd = mkstemp(saved);
    ASSERT_GE(savedFd, 0);
    close(savedFd);

    ASSERT_TRUE(AddLink("lan0", "lan0p", "192.168.1.5/24", false, &why)) << why;
    // The router writes the image it receives to the temporary file, which is read back after
    // Finish.
    PeerHost router("lan0p", "192.168.1.1/24", {"--save", saved, "--no-resend"});
    ASSERT_TRUE(router.Start(&why)) << why;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        FillBeforeSearch(dlg, window);
        PressSearch(window);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000));
        // ASSERT ends the lambda here if the search found another address, so Update is never
        // pressed against it.
        ASSERT_EQ(Field(window), "192.168.1.1");

        AdminAtTheKeyboard person(window);
        Click(window, IDC_UPDATE);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 120000))
            << "log: " << Log(window);
        EXPECT_EQ(person.Labels(), (std::vector<std::string>{"User ID :", "Password :"}));
        // rfind with position 0 only tests whether the log begins with these two lines.
        EXPECT_EQ(Log(window).rfind("Connecting ...\r\nLogin ...\r\n", 0), 0u) << Log(window);
    });

    const std::string json = router.Finish();
    EXPECT_EQ(JsonText(json, "state"), "complete") << json;
    EXPECT_EQ(JsonText(json, "user"), "admin") << json;
    EXPECT_EQ(JsonText(json, "password"), "admin") << json;
    // The client must be the test's own address on lan0; any port may follow the colon.
    EXPECT_EQ(JsonText(json, "client").rfind("192.168.1.5:", 0), 0u) << json;
    const std::vector<std::uint8_t> image = ReadFile(saved);
    // The file is removed before the size assertion, so a failing assertion does not leave it
    // behind.
    std::remove(saved);
    // Size goes first because std::equal reads image.size() bytes of g_pFirmwareImage.
    ASSERT_EQ(image.size(), g_nFirmwareSize);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), g_pFirmwareImage))
        << "the image arrived changed";
}

} // namespace
