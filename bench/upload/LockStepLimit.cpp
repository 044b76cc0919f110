// What lock-step costs on this machine with nothing else in the way: two bare UDP sockets, a
// DATA-sized datagram out and an ACK-sized one back, once per block.
#include "Clients.h"
#include "RouterRuns.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

// The answering side: a blocking recvfrom and an ACK-sized answer per datagram.
bool Answer(int server) {
    static unsigned char block[65536];
    const unsigned char ack[4] = {0, 4, 0, 0};
    for (int i = 0; i < kRoundTrips; ++i) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        if (::recvfrom(server, block, sizeof block, 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLength) < 0)
            return false;
        ::sendto(server, ack, sizeof ack, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
    return true;
}

// One run's 420 round trips, in microseconds, or -1.
std::int64_t TimeRun(int server, int client, const sockaddr_in& serverAddress, Answering where) {
    // Started afresh each run, so that where the scheduler places the two sides is drawn
    // anew each run rather than once for the whole series.
    pid_t child = -1;
    bool threadAnswered = false;
    std::thread thread;
    if (where == Answering::Process) {
        child = ::fork();
        if (child == 0)
            ::_exit(Answer(server) ? 0 : 1); // only system calls run in the child
        if (child < 0)
            return -1;
    } else {
        thread = std::thread([&] { threadAnswered = Answer(server); });
    }
    unsigned char data[4100] = {0, 3};
    unsigned char ack[16];
    bool answered = true;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRoundTrips && answered; ++i) {
        ::sendto(client, data, sizeof data, 0, reinterpret_cast<const sockaddr*>(&serverAddress),
                 sizeof serverAddress);
        answered = ::recv(client, ack, sizeof ack, 0) >= 0;
    }
    const auto took = std::chrono::steady_clock::now() - start;
    bool served = false;
    if (child > 0) {
        int status = 0;
        served =
            ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
        thread.join();
        served = threadAnswered;
    }
    if (!answered || !served)
        return -1;
    return std::chrono::duration_cast<std::chrono::microseconds>(took).count();
}

} // namespace

Micros TimeLockStepLimit(const char* address, int runs, Answering where) {
    const int server = BoundSocket(address);
    const int client = BoundSocket(address);
    Micros times;
    if (server >= 0 && client >= 0) {
        sockaddr_in serverAddress{};
        socklen_t length = sizeof serverAddress;
        ::getsockname(server, reinterpret_cast<sockaddr*>(&serverAddress), &length);
        // Run 0 warms up.
        for (int run = 0; run <= runs; ++run) {
            const std::int64_t us = TimeRun(server, client, serverAddress, where);
            if (us < 0) {
                times.clear();
                break;
            }
            if (run > 0)
                times.push_back(us);
        }
    }
    if (server >= 0)
        ::close(server);
    if (client >= 0)
        ::close(client);
    return times;
}
