#include "SocketTestSupport.h"

#include "platform/Socket.h"
#include "platform/TimerService.h"
#include "tests/support/TestClock.h"

#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A listener whose accept queue is full: further connection requests go unanswered, as with
// a host that drops them, until Admit() makes room.
class UnansweringListener {
public:
    explicit UnansweringListener(const char* host)
        : m_listener(SOCK_STREAM, host), m_filler(SOCK_STREAM, host) {
        listen(m_listener.fd(), 0);
        const sockaddr_in to = address();
        EXPECT_EQ(connect(m_filler.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    }
    sockaddr_in address() const {
        sockaddr_in to{};
        socklen_t length = sizeof to;
        getsockname(m_listener.fd(), reinterpret_cast<sockaddr*>(&to), &length);
        return to;
    }
    void Admit() {
        const int accepted = accept(m_listener.fd(), nullptr, nullptr);
        if (accepted >= 0)
            close(accepted);
    }

private:
    PosixSocket m_listener;
    PosixSocket m_filler;
};

class CountingDatagrams : public CAsyncSocket {
public:
    int notifications = 0;

protected:
    void OnReceive(int) override {
        ++notifications;
        char buffer[64];
        sockaddr_in from{};
        int length = sizeof from;
        ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &length);
    }
};

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

int g_expiries = 0;
void CountExpiry(HWND, UINT, UINT_PTR, DWORD) {
    ++g_expiries;
}

struct FailureCase {
    const char* name;
    bool inPrivateNetwork; // one without routes: loopback is down there
    const char* host;
    int expectedCode;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class ConnectFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ConnectFailure, ReportsTheWindowsSocketsCode) {
    const FailureCase& c = GetParam();
    std::optional<PrivateNetwork> network;
    if (c.inPrivateNetwork && !network.emplace().entered())
        GTEST_SKIP() << "no private network namespace can be made here";
    // Bound and never listening, the port refuses.
    std::optional<PosixSocket> closedPort;
    if (!c.inPrivateNetwork)
        closedPort.emplace(SOCK_STREAM, c.host);
    CSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_STREAM, kAllEvents, nullptr));
    const sockaddr_in to = Ipv4(c.host, closedPort ? closedPort->port() : 23);
    EXPECT_FALSE(socket.Connect(reinterpret_cast<const sockaddr*>(&to), sizeof to));
    EXPECT_EQ(WSAGetLastError(), c.expectedCode);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ConnectFailure,
    testing::Values(FailureCase{"Refused", false, "127.0.2.40", WSAECONNREFUSED},
                    FailureCase{"NoRoute", true, "10.1.1.1", WSAENETUNREACH}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(BlockingConnect, HoldsTimersAndSocketNotificationsButRepaintsWindows) {
    const char* host = "127.0.2.41";
    UnansweringListener router(host);

    CountingDatagrams datagrams;
    ASSERT_TRUE(datagrams.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    PosixSocket peer(SOCK_DGRAM, host);
    PaintCounter window;
    window.resize(120, 80);
    window.show();
    PumpFor(100);

    g_expiries = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CountExpiry);
    ASSERT_NE(timer, 0u);
    peer.SendTo("held", Ipv4(host, LocalPort(datagrams)));
    window.update();
    const int paintsBefore = window.paints;

    // The connection request is dropped until the listener makes room; the client's
    // retransmission a second later gets through.
    std::thread admit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        router.Admit();
    });
    CSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_STREAM, kAllEvents, nullptr));
    const sockaddr_in to = router.address();
    QElapsedTimer clock;
    clock.start();
    const BOOL connected = socket.Connect(reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const qint64 waited = clock.elapsed();
    admit.join();

    EXPECT_TRUE(connected);
    EXPECT_GT(waited, 500); // it did wait for the retransmission
    EXPECT_EQ(g_expiries, 0);
    EXPECT_EQ(datagrams.notifications, 0);
    EXPECT_GT(window.paints, paintsBefore);

    // Released once Connect has returned.
    EXPECT_TRUE(PumpUntil([&] { return g_expiries > 0 && datagrams.notifications == 1; }));
    KillTimer(nullptr, timer);
}

// The limit is measured on the timer clock, which the test moves while the call holds the
// thread; the login's test waits it out on the real clock.
TEST(BlockingConnect, GivesUpAfter21SecondsAndAbandonsTheAttempt) {
    const char* host = "127.0.2.42";
    UnansweringListener router(host);
    CSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_STREAM, kAllEvents, nullptr));
    const sockaddr_in to = router.address();

    movaran::test::TestClock clock;
    constexpr int kStepMs = 250;
    clock.KeepAdvancing(kStepMs);
    EXPECT_FALSE(socket.Connect(reinterpret_cast<const sockaddr*>(&to), sizeof to));
    clock.StopAdvancing();
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // Still waiting a step before 21 s, given up on reaching them.
    EXPECT_EQ(clock.Now(), 21000u);

    // The kernel is not left trying behind the caller's back.
    tcp_info info{};
    socklen_t length = sizeof info;
    ASSERT_EQ(getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
    EXPECT_EQ(info.tcpi_state, TCP_CLOSE);
}

} // namespace
