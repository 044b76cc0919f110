/*
 * Tests how CAsyncSocket delivers datagrams to OnReceive: the sender's address on a round trip,
 * truncation to the reader's buffer, no reentry from a nested event loop, no busy looping when a
 * handler leaves a datagram unread, no notification after Close, and the error Create gives on an
 * address in use. RecordingSocket counts each OnReceive and tracks how deeply the calls are
 * nested. It reads one datagram per notification unless told not to, then runs an optional hook.
 * Tests send from a PosixSocket peer and pump the event loop until the recorded state matches.
 */
#include "SocketTestSupport.h"

#include "platform/AsyncSocket.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A datagram socket that records what its notifications read.
class RecordingSocket : public CAsyncSocket {
public:
    // One ReceiveFrom result: count is its return value, error is the last error read right after
    // it, and bytes is filled only when count is positive.
    struct Datagram {
        std::string bytes;
        sockaddr_in from{};
        int fromLength = 0;
        int count = 0;
        int error = 0;
    };

    // Cleared to leave the datagram queued and see whether the socket keeps signalling it.
    bool readOnNotify = true;
    std::function<void()> duringHandler; // runs inside OnReceive, after the read
    int notifications = 0;
    // depth counts OnReceive calls in progress; a deepest above 1 would mean the handler was
    // re-entered.
    int depth = 0;
    int deepest = 0;
    std::vector<Datagram> received;

    Datagram ReadOne() {
        Datagram datagram;
        // This 1024-byte buffer is the limit the truncation cases cut to.
        char buffer[1024];
        std::memset(buffer, 0, sizeof buffer);
        datagram.fromLength = sizeof datagram.from;
        datagram.count =
            ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&datagram.from),
                        &datagram.fromLength);
        datagram.error = GetLastError();
        if (datagram.count > 0)
            datagram.bytes.assign(buffer, static_cast<std::size_t>(datagram.count));
        return datagram;
    }

protected:
    void OnReceive(int) override {
        ++notifications;
        // Raised before the read and the hook, so a notification delivered from inside them would
        // lift deepest to 2.
        deepest = std::max(deepest, ++depth);
        if (readOnNotify)
            received.push_back(ReadOne());
        if (duringHandler)
            duringHandler();
        --depth;
    }
};

sockaddr_in At(const char* dotted, const CAsyncSocket& socket) {
    return Ipv4(dotted, LocalPort(socket));
}

TEST(DatagramDelivery, RoundTripCarriesTheSendersAddress) {
    const char* host = "127.0.2.1";
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    PosixSocket peer(SOCK_DGRAM, host);

    peer.SendTo("probe", At(host, socket));
    ASSERT_TRUE(PumpUntil([&] { return !socket.received.empty(); }));
    const RecordingSocket::Datagram& got = socket.received.front();
    EXPECT_EQ(got.bytes, "probe");
    // 16 is the size of sockaddr_in, the IPv4 form the sender's address comes back in.
    EXPECT_EQ(got.fromLength, 16);
    EXPECT_EQ(got.from.sin_family, AF_INET);
    EXPECT_STREQ(inet_ntoa(got.from.sin_addr), host);
    EXPECT_EQ(ntohs(got.from.sin_port), peer.port());

    // The answer goes back to where the datagram came from, from the socket's own port.
    const char answer[] = "Ready";
    // sizeof answer includes the terminating NUL, so 6 bytes must be sent.
    EXPECT_EQ(socket.SendTo(answer, sizeof answer, reinterpret_cast<const sockaddr*>(&got.from),
                            sizeof got.from),
              static_cast<int>(sizeof answer));
    char buffer[64];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(peer.fd(), buffer, sizeof buffer, 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A failed recvfrom returns -1, which max turns into an empty string rather than an invalid
    // length.
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
              std::string(answer, sizeof answer));
    EXPECT_EQ(ntohs(from.sin_port), LocalPort(socket));
}

struct TruncationCase {
    std::size_t size;
    int expectedCount;
    int expectedError;
    friend void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.size << " bytes"; }
};

class DatagramTruncation : public testing::TestWithParam<TruncationCase> {};

TEST_P(DatagramTruncation, LongerDatagramIsCutToTheBufferAndTheRestDiscarded) {
    const char* host = "127.0.2.2";
    const TruncationCase& c = GetParam();
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    PosixSocket peer(SOCK_DGRAM, host);

    // Letters cycling from a to z make a cut at the wrong offset show up in the comparison.
    std::string big(c.size, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    peer.SendTo(big, At(host, socket));
    // Sent after the long datagram to check that the second read gets it, not the first one's
    // tail.
    peer.SendTo("next", At(host, socket));

    ASSERT_TRUE(PumpUntil([&] { return socket.received.size() == 2; }));
    EXPECT_EQ(socket.received[0].count, c.expectedCount);
    EXPECT_EQ(socket.received[0].error, c.expectedError);
    EXPECT_EQ(socket.received[0].bytes, big.substr(0, static_cast<std::size_t>(c.expectedCount)));
    // The cut-off tail is not delivered as a datagram of its own.
    EXPECT_EQ(socket.received[1].bytes, "next");
    EXPECT_EQ(socket.received[1].error, 0);
}

// The reader's buffer is 1024 bytes. 0 and 1024 bytes arrive whole with no error, while 1025 and
// 4100 are both cut to 1024 and report WSAEMSGSIZE.
INSTANTIATE_TEST_SUITE_P(Sizes, DatagramTruncation,
                         testing::Values(TruncationCase{0, 0, 0}, TruncationCase{1024, 1024, 0},
                                         TruncationCase{1025, 1024, WSAEMSGSIZE},
                                         TruncationCase{4100, 1024, WSAEMSGSIZE}),
                         [](const testing::TestParamInfo<TruncationCase>& info) {
                             return "Bytes" + std::to_string(info.param.size);
                         });

TEST(DatagramDelivery, HandlerIsNotReenteredByItsNestedLoopAndNothingIsLost) {
    const char* host = "127.0.2.3";
    constexpr int kBurst = 20;
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    PosixSocket peer(SOCK_DGRAM, host);

    int receivedWhenNestedLoopEnded = -1;
    socket.duringHandler = [&] {
        // Only the first notification sends the burst and runs the loop, so later ones just record
        // their datagram.
        if (socket.notifications != 1)
            return;
        // As a modal prompt would: more datagrams arrive while a nested loop runs.
        for (int i = 1; i <= kBurst; ++i)
            peer.SendTo(std::to_string(i), At(host, socket));
        QEventLoop nested;
        QTimer::singleShot(300, &nested, &QEventLoop::quit);
        // A 300 ms nested loop that must not deliver the burst into this still-running handler.
        nested.exec();
        receivedWhenNestedLoopEnded = static_cast<int>(socket.received.size());
    };

    peer.SendTo("0", At(host, socket));
    ASSERT_TRUE(PumpUntil([&] { return socket.received.size() == kBurst + 1; }));
    // Only the first datagram had been read when the nested loop ended, and afterwards all 21
    // arrive in the order sent.
    EXPECT_EQ(receivedWhenNestedLoopEnded, 1);
    EXPECT_EQ(socket.deepest, 1);
    for (int i = 0; i <= kBurst; ++i)
        EXPECT_EQ(socket.received[static_cast<std::size_t>(i)].bytes, std::to_string(i));

    // Drained: an idle socket costs nothing and is not signalled again.
    const double before = CpuSeconds();
    PumpFor(1000);
    EXPECT_LT(CpuSeconds() - before, 0.3);
    EXPECT_EQ(socket.notifications, kBurst + 1);
}

TEST(DatagramDelivery, HandlerThatReadsNothingNeitherSpinsNorLosesTheDatagram) {
    const char* host = "127.0.2.4";
    RecordingSocket socket;
    socket.readOnNotify = false;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    PosixSocket peer(SOCK_DGRAM, host);

    peer.SendTo("kept", At(host, socket));
    ASSERT_TRUE(PumpUntil([&] { return socket.notifications == 1; }));
    // The unread datagram must not be signalled again while it waits, nor keep the thread busy.
    const double before = CpuSeconds();
    PumpFor(1000);
    EXPECT_LT(CpuSeconds() - before, 0.3);
    EXPECT_EQ(socket.notifications, 1);

    // Read later, the datagram is still there, and the socket is watched again.
    EXPECT_EQ(socket.ReadOne().bytes, "kept");
    socket.readOnNotify = true;
    peer.SendTo("later", At(host, socket));
    ASSERT_TRUE(PumpUntil([&] { return !socket.received.empty(); }));
    EXPECT_EQ(socket.received.front().bytes, "later");
}

TEST(DatagramDelivery, ClosedSocketIsNotNotified) {
    const char* host = "127.0.2.5";
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    PosixSocket peer(SOCK_DGRAM, host);
    const sockaddr_in to = At(host, socket);
    peer.SendTo("first", to);
    peer.SendTo("second", to);
    // Closing inside the first notification must keep the queued second datagram from being
    // signalled.
    socket.duringHandler = [&] { socket.Close(); };

    ASSERT_TRUE(PumpUntil([&] { return socket.notifications == 1; }));
    PumpFor(300);
    EXPECT_EQ(socket.notifications, 1);
    EXPECT_EQ(static_cast<SOCKET>(socket), INVALID_SOCKET);
    // Open again, it works as new.
    socket.duringHandler = nullptr;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    peer.SendTo("again", At(host, socket));
    // received holds the first datagram, read before Close, and the one sent after reopening, so
    // "again" is the second entry.
    ASSERT_TRUE(PumpUntil([&] { return socket.received.size() == 2; }));
    EXPECT_EQ(socket.received[1].bytes, "again");
}

TEST(DatagramDelivery, CreateReportsAnAddressInUse) {
    const char* host = "127.0.2.6";
    PosixSocket holder(SOCK_DGRAM, host);
    CAsyncSocket socket;
    // Binding the holder's port on the same address must fail with WSAEADDRINUSE and leave the
    // socket without a handle.
    EXPECT_FALSE(socket.Create(holder.port(), SOCK_DGRAM, kAllEvents, host));
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
    EXPECT_EQ(static_cast<SOCKET>(socket), INVALID_SOCKET);
}

} // namespace
