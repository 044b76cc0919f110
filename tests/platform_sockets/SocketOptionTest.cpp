#include "SocketTestSupport.h"

#include "platform/AsyncSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct BroadcastCase {
    const char* name;
    std::function<int(CAsyncSocket&, const int& on)> allow;
    friend void PrintTo(const BroadcastCase& c, std::ostream* os) { *os << c.name; }
};

class Broadcast : public testing::TestWithParam<BroadcastCase> {};

// A broadcast is refused until the socket allows it, whichever way the option is set.
TEST_P(Broadcast, IsAllowedOnlyAfterTheOptionIsSet) {
    // The broadcast goes out of an interface inside this test's own network namespace.
    const PrivateNetwork network;
    if (!network.entered())
        GTEST_SKIP() << "no private network namespace can be made here";
    ASSERT_TRUE(Shell("ip link add b0 type veth peer name b0p && "
                      "ip addr add 192.168.77.1/24 dev b0 && ip link set b0 up"));

    CAsyncSocket socket;
    ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(69);
    to.sin_addr.s_addr = inet_addr("192.168.77.255");
    const char probe[] = "probe";
    const auto send = [&] {
        return socket.SendTo(probe, sizeof probe, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to);
    };

    EXPECT_EQ(send(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEACCES);
    const int on = 1;
    EXPECT_NE(GetParam().allow(socket, on), SOCKET_ERROR);
    EXPECT_EQ(send(), static_cast<int>(sizeof probe));
}

INSTANTIATE_TEST_SUITE_P(
    CallStyles, Broadcast,
    testing::Values(BroadcastCase{"BsdCall",
                                  [](CAsyncSocket& s, const int& on) {
                                      return setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, 4);
                                  }},
                    BroadcastCase{"Member",
                                  [](CAsyncSocket& s, const int& on) {
                                      return s.setsockopt(SOL_SOCKET, SO_BROADCAST, &on, 4);
                                  }},
                    BroadcastCase{"SetSockOpt",
                                  [](CAsyncSocket& s, const int& on) {
                                      return s.SetSockOpt(SO_BROADCAST, &on, 4) ? 0 : SOCKET_ERROR;
                                  }}),
    [](const testing::TestParamInfo<BroadcastCase>& info) { return info.param.name; });

TEST(SocketOptions, FailOnAClosedSocket) {
    CAsyncSocket socket;
    const int on = 1;
    EXPECT_FALSE(socket.SetSockOpt(SO_BROADCAST, &on, 4));
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

} // namespace

namespace {

int ReceiveBufferOf(int fd) {
    int size = 0;
    socklen_t length = sizeof size;
    return getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 ? size : -1;
}

// What the system grants a request for bytes: it doubles the figure for its own bookkeeping
// and caps it at net.core.rmem_max.
int GrantedFor(int bytes) {
    long max = 0;
    if (std::FILE* file = std::fopen("/proc/sys/net/core/rmem_max", "r")) {
        if (std::fscanf(file, "%ld", &max) != 1)
            max = 0;
        std::fclose(file);
    }
    return static_cast<int>(2 * std::min<long>(bytes, max));
}

} // namespace

// A burst of router messages that arrives while the window appends to its log must wait in
// the kernel, not be dropped for want of room.
TEST(ReceiveBuffer, DatagramSocketsAskForRoomForABurstAndStreamsKeepTheirs) {
    CAsyncSocket datagrams;
    ASSERT_TRUE(datagrams.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    const int plain = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(plain, 0);
    const int systemDefault = ReceiveBufferOf(plain);
    close(plain);

    EXPECT_EQ(ReceiveBufferOf(datagrams), GrantedFor(CAsyncSocket::kDatagramReceiveBuffer));
    EXPECT_GE(ReceiveBufferOf(datagrams), systemDefault);
    EXPECT_GE(CAsyncSocket::kDatagramReceiveBuffer, 1 << 20);

    CAsyncSocket stream;
    ASSERT_TRUE(stream.Create(0, SOCK_STREAM, kAllEvents, nullptr));
    const int plainStream = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(plainStream, 0);
    EXPECT_EQ(ReceiveBufferOf(stream), ReceiveBufferOf(plainStream));
    close(plainStream);
}
