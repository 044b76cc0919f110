/*
 * Implements the socket tests' helpers: building IPv4 addresses, a plain bound POSIX peer socket,
 * pumping the Qt event loop, reading CPU time, entering a private network namespace and running
 * shell commands.
 */
#include "SocketTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// inet_pton's result is not checked: text it cannot parse leaves the zeroed address, 0.0.0.0.
sockaddr_in Ipv4(const char* dotted, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

// If getsockname fails, the zeroed address yields port 0.
std::uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

PosixSocket::PosixSocket(int type, const char* dotted, std::uint16_t port)
    : m_fd(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {
    const sockaddr_in local = Ipv4(dotted, port);
    const int one = 1;
    // SO_REUSEADDR lets a test bind its fixed address again while sockets from an earlier run are
    // still closing. A failed bind only marks the test failed; the object is still made.
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        ADD_FAILURE() << "cannot bind the test's peer to " << dotted;
}

PosixSocket::~PosixSocket() {
    Release();
}

// Setting m_fd to -1 makes the destructor's later call close nothing a second time.
void PosixSocket::Release() {
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void PosixSocket::SendTo(const std::string& bytes, const sockaddr_in& to) const {
    const ssize_t sent = sendto(m_fd, bytes.data(), bytes.size(), 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
    ASSERT_EQ(sent, static_cast<ssize_t>(bytes.size()));
}

void PumpFor(int milliseconds) {
    QEventLoop loop;
    // The timer is parented to loop, so it quits only this loop and is gone with it.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    // The deadline counts from here, and done() is checked before each wait, so a condition that
    // already holds returns true without pumping.
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the wait below now and then, so that the deadline is seen.
    QTimer wake;
    // With a 20 ms interval, an expired deadline is noticed at most about 20 ms late, even when no
    // other events arrive.
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Whole seconds plus microseconds: 1 s and 500000 µs give 1.5.
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

PrivateNetwork::PrivateNetwork()
    : m_previous(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    m_entered = m_previous >= 0 && unshare(CLONE_NEWNET) == 0;
}

PrivateNetwork::~PrivateNetwork() {
    if (m_entered && setns(m_previous, CLONE_NEWNET) != 0)
        ADD_FAILURE() << "cannot return to the test namespace";
    if (m_previous >= 0)
        close(m_previous);
}

bool Shell(const std::string& command) {
    // Output is thrown away and only the result counts: system returns 0 only when the shell ran
    // and the command exited with status 0.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
