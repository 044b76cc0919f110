// Readiness that a read elsewhere has used up is not delivered.
#include "SocketTestSupport.h"

#include "platform/AsyncSocket.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads its own datagram and, as any code may, the datagrams waiting on its neighbours.
class GreedySocket : public CAsyncSocket {
public:
    std::vector<GreedySocket*> neighbours;
    int notifications = 0;
    int emptyNotifications = 0; // OnReceive found nothing to read
    std::vector<std::string> taken;

    int ReadInto(std::vector<std::string>& into) {
        char buffer[64];
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int count =
            ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (count > 0)
            into.emplace_back(buffer, static_cast<std::size_t>(count));
        return count;
    }

protected:
    void OnReceive(int) override {
        ++notifications;
        if (ReadInto(taken) <= 0)
            ++emptyNotifications;
        for (GreedySocket* neighbour : neighbours)
            neighbour->ReadInto(taken);
    }
};

TEST(ReadElsewhere, DatagramsTakenByAnotherHandlerInTheSamePassAreNotSignalled) {
    const char* host = "127.0.2.40";
    constexpr std::size_t kSockets = 6;
    std::array<GreedySocket, kSockets> sockets;
    for (GreedySocket& socket : sockets)
        ASSERT_TRUE(socket.Create(0, SOCK_DGRAM, kAllEvents, nullptr));
    for (GreedySocket& socket : sockets)
        for (GreedySocket& other : sockets)
            if (&other != &socket)
                socket.neighbours.push_back(&other);
    PosixSocket peer(SOCK_DGRAM, host);

    // All waiting before the event loop polls once: it sees every socket readable, and the
    // first handler it runs takes every datagram.
    for (std::size_t i = 0; i < kSockets; ++i)
        peer.SendTo("d" + std::to_string(i), Ipv4(host, LocalPort(sockets[i])));
    auto total = [&](int GreedySocket::*count) {
        int sum = 0;
        for (const GreedySocket& socket : sockets)
            sum += socket.*count;
        return sum;
    };
    ASSERT_TRUE(PumpUntil([&] { return total(&GreedySocket::notifications) > 0; }));
    PumpFor(300);

    std::size_t taken = 0;
    for (const GreedySocket& socket : sockets)
        taken += socket.taken.size();
    EXPECT_EQ(taken, kSockets);
    EXPECT_EQ(total(&GreedySocket::notifications), 1);
    EXPECT_EQ(total(&GreedySocket::emptyNotifications), 0);

    // Each socket is still watched: a new datagram reaches its own handler.
    for (GreedySocket& socket : sockets)
        socket.neighbours.clear();
    peer.SendTo("later", Ipv4(host, LocalPort(sockets[kSockets - 1])));
    ASSERT_TRUE(PumpUntil([&] {
        return sockets[kSockets - 1].notifications > 0 && !sockets[kSockets - 1].taken.empty() &&
               sockets[kSockets - 1].taken.back() == "later";
    }));
    EXPECT_EQ(total(&GreedySocket::emptyNotifications), 0);
}

} // namespace
