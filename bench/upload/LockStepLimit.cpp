// What lock-step costs on this machine with nothing else in the way: two bare UDP sockets,
// a DATA-sized datagram out and an ACK-sized one back, once per block.
#include "Clients.h"
#include "RouterRuns.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

constexpr int kRoundTrips = 420;

int BoundSocket(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(HostOrder(address));
    const timeval patience{5, 0};
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

Micros TimeLockStepLimit(const char* address, int runs) {
    const int server = BoundSocket(address);
    const int client = BoundSocket(address);
    if (server < 0 || client < 0)
        return {};
    sockaddr_in serverAddress{};
    socklen_t length = sizeof serverAddress;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&serverAddress), &length);

    std::thread answering([&] {
        static unsigned char block[65536];
        const unsigned char ack[4] = {0, 4, 0, 0};
        for (int i = 0; i < (runs + 1) * kRoundTrips; ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            if (::recvfrom(server, block, sizeof block, 0, reinterpret_cast<sockaddr*>(&from),
                           &fromLength) < 0)
                return;
            ::sendto(server, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    });

    Micros times;
    unsigned char data[4100] = {0, 3};
    unsigned char ack[16];
    for (int run = 0; run <= runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRoundTrips; ++i) {
            ::sendto(client, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&serverAddress),
                     sizeof serverAddress);
            if (::recv(client, ack, sizeof ack, 0) < 0) {
                times.clear();
                run = runs + 1;
                break;
            }
        }
        const auto took = std::chrono::steady_clock::now() - start;
        if (run > 0 && run <= runs)
            times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
    }
    answering.join();
    ::close(server);
    ::close(client);
    return times;
}
