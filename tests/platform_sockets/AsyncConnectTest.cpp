/*
 * Checks that a non-blocking stream connect on CAsyncSocket returns at once with WSAEWOULDBLOCK
 * and then reports its outcome through exactly one OnConnect call. ConnectingSocket only counts
 * OnConnect and OnSend calls and keeps the last connect code. The test pumps events until the
 * first OnConnect and keeps pumping for 300 ms to catch a repeat. It then compares the code and
 * the number of OnSend calls with the case.
 */
#include "SocketTestSupport.h"

#include "platform/AsyncSocket.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/socket.h>

namespace {

class ConnectingSocket : public CAsyncSocket {
public:
    int connects = 0;
    int connectCode = -1;
    int sends = 0;

protected:
    void OnConnect(int nErrorCode) override {
        ++connects;
        connectCode = nErrorCode;
    }
    void OnSend(int) override { ++sends; }
};

struct AsyncCase {
    const char* name;
    const char* host;
    bool listening;
    int expectedCode;
    int expectedSends;
    friend void PrintTo(const AsyncCase& c, std::ostream* os) { *os << c.name; }
};

class AsyncConnect : public testing::TestWithParam<AsyncCase> {};

TEST_P(AsyncConnect, ReportsTheOutcomeOnceThroughOnConnect) {
    const AsyncCase& c = GetParam();
    PosixSocket server(SOCK_STREAM, c.host);
    // A server that is bound but not listening refuses the connection.
    if (c.listening)
        listen(server.fd(), 4);
    ConnectingSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_STREAM, kAllEvents, nullptr));
    const sockaddr_in to = Ipv4(c.host, server.port());

    EXPECT_FALSE(socket.Connect(reinterpret_cast<const sockaddr*>(&to), sizeof to));
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil([&] { return socket.connects > 0; }));
    // The extra pumping lets a second OnConnect or a later OnSend show up before the counts are
    // checked.
    PumpFor(300);
    EXPECT_EQ(socket.connects, 1);
    EXPECT_EQ(socket.connectCode, c.expectedCode);
    // A connected socket is writable once, as on the original platform; then it stays quiet.
    EXPECT_EQ(socket.sends, c.expectedSends);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, AsyncConnect,
    testing::Values(AsyncCase{"Accepted", "127.0.2.60", true, 0, 1},
                    AsyncCase{"Refused", "127.0.2.61", false, WSAECONNREFUSED, 0}),
    [](const testing::TestParamInfo<AsyncCase>& info) { return info.param.name; });

} // namespace
