/*
 * Tests how a CSocket stream reports incoming text and the peer's close. A plain POSIX listener's
 * accepted end plays the peer, on a loopback address of each test's own. RecordingStream reads at
 * most one kChunk per notification and counts reads, closes and how deeply its receive handler
 * nests. Each test makes the peer act, pumps the Qt event loop until a condition holds, then
 * checks these counts.
 */
#include "SocketTestSupport.h"

#include "platform/Socket.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Each notification reads at most this many bytes, so longer text needs several notifications.
constexpr int kChunk = 1024;

class RecordingStream : public CSocket {
public:
    std::function<void()> duringHandler; // runs inside OnReceive, after the read
    std::string text;
    int reads = 0;
    // OnReceive calls currently running; deepest keeps the highest value, which would reach 2 if
    // the handler were entered again while it runs.
    int depth = 0;
    int deepest = 0;
    int closes = 0;
    // Stays -1 until OnClose runs.
    int closeCode = -1;

protected:
    void OnReceive(int) override {
        deepest = std::max(deepest, ++depth);
        char buffer[kChunk];
        const int n = Receive(buffer, sizeof buffer);
        ++reads;
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        // The hook runs after the read while depth is still raised, so a re-entry during it shows
        // in deepest.
        if (duringHandler)
            duringHandler();
        --depth;
    }
    void OnClose(int nErrorCode) override {
        ++closes;
        closeCode = nErrorCode;
    }
};

// A connected pair: the socket under test and the peer's accepted end.
struct Connection {
    PosixSocket listener;
    RecordingStream socket;
    int peer = -1;

    // The listener is listening before Connect, so the connection can complete and accept takes it
    // from the backlog.
    explicit Connection(const char* host) : listener(SOCK_STREAM, host) {
        listen(listener.fd(), 4);
        const sockaddr_in to = Ipv4(host, listener.port());
        EXPECT_TRUE(socket.Create(0, SOCK_STREAM, kAllEvents, nullptr));
        EXPECT_TRUE(socket.Connect(reinterpret_cast<const sockaddr*>(&to), sizeof to));
        peer = accept(listener.fd(), nullptr, nullptr);
        EXPECT_GE(peer, 0);
    }
    // Skipped when a test has already closed the peer and set it to -1.
    ~Connection() {
        if (peer >= 0)
            close(peer);
    }
    void Say(const std::string& bytes) const {
        ASSERT_EQ(send(peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
};

struct PeerCloseCase {
    const char* name;
    const char* host;
    std::string lastWords;
    bool reset;
    int expectedCode;
    friend void PrintTo(const PeerCloseCase& c, std::ostream* os) { *os << c.name; }
};

class StreamPeerClose : public testing::TestWithParam<PeerCloseCase> {};

TEST_P(StreamPeerClose, ReportsOneCloseNeverAReadAndThenStaysQuiet) {
    const PeerCloseCase& c = GetParam();
    Connection connection(c.host);
    if (!c.lastWords.empty())
        connection.Say(c.lastWords);
    if (c.reset) {
        // l_onoff 1 with l_linger 0 makes close send a reset instead of an orderly end, which this
        // case expects to be reported as WSAECONNRESET.
        const linger abortive{1, 0};
        setsockopt(connection.peer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    close(connection.peer);
    // Marks the peer as closed so ~Connection does not close the same number again.
    connection.peer = -1;

    RecordingStream& socket = connection.socket;
    ASSERT_TRUE(PumpUntil([&] { return socket.closes > 0; }));
    // Once the close is reported, a second of pumping must use under 0.3 s of CPU; a socket
    // signalled over and over at end of stream would use more.
    const double before = CpuSeconds();
    PumpFor(1000);
    EXPECT_LT(CpuSeconds() - before, 0.3);
    EXPECT_EQ(socket.closes, 1);
    EXPECT_EQ(socket.closeCode, c.expectedCode);
    EXPECT_EQ(socket.text, c.lastWords);
    // Text sent before the close arrives in one read, and the close itself triggers no read, so
    // the silent case expects 0 reads.
    EXPECT_EQ(socket.reads, c.lastWords.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, StreamPeerClose,
    testing::Values(PeerCloseCase{"Silent", "127.0.2.20", "", false, 0},
                    PeerCloseCase{"AfterText", "127.0.2.21", "Bye", false, 0},
                    PeerCloseCase{"Reset", "127.0.2.22", "", true, WSAECONNRESET}),
    [](const testing::TestParamInfo<PeerCloseCase>& info) { return info.param.name; });

TEST(StreamDelivery, TextArrivingDuringANestedLoopFollowsRightAfterTheHandler) {
    Connection connection("127.0.2.23");
    RecordingStream& socket = connection.socket;
    std::string textWhenNestedLoopEnded;
    // The hook acts only during the first read, so the second notification runs a plain handler.
    socket.duringHandler = [&] {
        if (socket.reads != 1)
            return;
        // As the login's prompt does: the router speaks again while the prompt is open.
        connection.Say("Password:");
        // A nested event loop runs for 300 ms while the peer's second text is already waiting.
        QEventLoop nested;
        QTimer::singleShot(300, &nested, &QEventLoop::quit);
        nested.exec();
        textWhenNestedLoopEnded = socket.text;
    };

    connection.Say("USER_ID:");
    ASSERT_TRUE(PumpUntil([&] { return socket.text == "USER_ID:Password:"; }));
    // The second text was not delivered inside the nested loop: text still held only the first
    // one, and deepest 1 shows the handler was never re-entered.
    EXPECT_EQ(textWhenNestedLoopEnded, "USER_ID:");
    EXPECT_EQ(socket.deepest, 1);
    EXPECT_EQ(socket.reads, 2);
}

TEST(StreamDelivery, MoreThanOneBufferIsReadOverSeveralNotifications) {
    Connection connection("127.0.2.24");
    RecordingStream& socket = connection.socket;
    // 3 * 1024 - 100 = 2972 bytes: two full reads of 1024 and one of 924, hence three reads.
    const std::string text(3 * kChunk - 100, 'x');
    connection.Say(text);

    ASSERT_TRUE(PumpUntil([&] { return socket.text.size() == text.size(); }));
    // Further pumping shows that no extra read or close follows once all the text is in.
    PumpFor(200);
    EXPECT_EQ(socket.text, text);
    EXPECT_EQ(socket.reads, 3);
    EXPECT_EQ(socket.closes, 0);
}

TEST(StreamDelivery, SendDeliversTheWholeAnswer) {
    Connection connection("127.0.2.25");
    // More than the socket buffers hold at once, so Send has to wait for the peer.
    const std::string answer(8 << 20, 'a');
    std::string heard;
    // The peer is drained on its own thread while Send runs on this one; heard is read here only
    // after join.
    std::thread reader([&] {
        char buffer[65536];
        while (heard.size() < answer.size()) {
            const ssize_t n = recv(connection.peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            heard.append(buffer, static_cast<std::size_t>(n));
        }
    });
    const int sent = connection.socket.Send(answer.data(), static_cast<int>(answer.size()));
    reader.join();
    EXPECT_EQ(sent, static_cast<int>(answer.size()));
    EXPECT_EQ(heard.size(), answer.size());
}

} // namespace
