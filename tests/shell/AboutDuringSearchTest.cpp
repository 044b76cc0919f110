// The About box runs its own modal loop; a search under way goes on behind it.
#include "tests/support/MainWindowState.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/LoopbackOnly.h"
#include "ui/FirmwareDlg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace movaran::test;

namespace {

// A router on loopback answering the search socket directly with its own error code.
void AnswerAsRouter(SOCKET searchSocket, const char* routerAddress) {
    // Reads back the port that the search socket is bound to and sets its address to loopback, so
    // the datagram reaches that socket even if it was bound to any address.
    sockaddr_in search{};
    socklen_t length = sizeof search;
    ASSERT_EQ(getsockname(searchSocket, reinterpret_cast<sockaddr*>(&search), &length), 0);
    search.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    const int router = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(router, 0);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = inet_addr(routerAddress);
    // Binding to the given loopback address makes it the sender that the dialog sees, so this
    // address is what later fills the field and the log.
    ASSERT_EQ(bind(router, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    const unsigned char answer[] = {0, 5, 0xFF, 0xFF, 'h', 'i', 0};
    EXPECT_EQ(sendto(router, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&search),
                     sizeof search),
              static_cast<ssize_t>(sizeof answer));
    close(router);
}

} // namespace

TEST(AboutBox, SearchGoesOnBehindIt) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        ASSERT_TRUE(OnlyLoopbackIsUp()) << "Search would broadcast on this machine: run ./test";
        Click(window, IDC_SEARCH);
        ASSERT_EQ(StatesOf(window), kBusy);

        bool foundBehindAbout = false;
        // WithNextModal runs the second callback while the About box's own modal loop is up. The
        // answer is sent only then, so the search can finish only if it goes on under that loop.
        const bool opened = WithNextModal([&] { dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0); },
                                          [&](QWidget* about) {
                                              AnswerAsRouter(dlg.m_discoverySocket, "127.0.6.1");
                                              // The main window must come back to idle within the
                                              // 5000 given to WaitFor while the About box is still
                                              // showing.
                                              foundBehindAbout = WaitFor(
                                                  [&] { return StatesOf(window) == kIdle; }, 5000);
                                              EXPECT_TRUE(about->isVisible());
                                          });
        EXPECT_TRUE(opened);
        EXPECT_TRUE(foundBehindAbout);
        // After the About box closes, the answering router's address has filled the field and the
        // log has one line for it.
        EXPECT_EQ(AddressText(window, IDC_ADDRESS), "127.0.6.1");
        EXPECT_EQ(Text(window, IDC_LOG), "127.0.6.1 have been found.\r\n");
    });
}
