#include "SocketTestSupport.h"

#include "platform/AsyncSocket.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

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
