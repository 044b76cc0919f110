#pragma once
// Plain POSIX peers and event-loop helpers for the socket layer's tests. Every test uses its
// own address in 127.0.2.0/24, so that the tests may run side by side.
#include "platform/WinSock.h"

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>

// Every notification a socket can ask for.
inline constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

sockaddr_in Ipv4(const char* dotted, std::uint16_t port);
std::uint16_t LocalPort(int fd);

// A socket of the test's own, closed on destruction.
class PosixSocket {
public:
    PosixSocket(int type, const char* dotted, std::uint16_t port = 0);
    ~PosixSocket();
    PosixSocket(const PosixSocket&) = delete;
    PosixSocket& operator=(const PosixSocket&) = delete;
    int fd() const { return m_fd; }
    std::uint16_t port() const { return LocalPort(m_fd); }
    void SendTo(const std::string& bytes, const sockaddr_in& to) const;
    void Release(); // closes it now

private:
    int m_fd = -1;
};

// A network namespace of the test's own, with loopback down, from construction to
// destruction; the test may make interfaces in it without touching the machine's.
class PrivateNetwork {
public:
    PrivateNetwork();
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;
    bool entered() const { return m_entered; }

private:
    int m_previous = -1;
    bool m_entered = false;
};

// Runs a shell command; whether it succeeded.
bool Shell(const std::string& command);

// Runs the event loop for the given time.
void PumpFor(int milliseconds);
// Runs the event loop until done() or the time is up; whether done() held.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// User and system CPU time this process has used.
double CpuSeconds();
