/*
 * Wraps one IPv4 UDP socket for tests. The default constructor leaves it unbound; the address form
 * binds it and closes the socket when the bind fails, so ready() turns false. try_receive reads
 * one datagram with MSG_DONTWAIT, and receive polls up to the given time before calling it. drain
 * repeats receive until the deadline, a timeout or 10000 datagrams, and waiting takes only what is
 * queued now.
 */
#include "tests/support/UdpPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace tftp_peer {

namespace {

using Clock = std::chrono::steady_clock;

// Larger than any UDP datagram, so that none is cut.
constexpr std::size_t kLargestDatagram = 65536;

} // namespace

sockaddr_in endpoint(const std::string& address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    return to;
}

UdpPeer::UdpPeer() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}

UdpPeer::UdpPeer(const std::string& address, std::uint16_t port) : UdpPeer() {
    const sockaddr_in local = endpoint(address, port);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

UdpPeer::~UdpPeer() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint16_t UdpPeer::port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Returns 0 when the name cannot be read, as on a socket closed after a failed bind.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

bool UdpPeer::send(const sockaddr_in& to, const Bytes& bytes) const {
    // A short count is a failure just as an error is.
    return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> UdpPeer::try_receive() const {
    Datagram datagram;
    // The buffer is sized for the largest datagram, then cut down to the count received; a
    // zero-length datagram gives empty bytes, not nothing.
    datagram.bytes.resize(kLargestDatagram);
    socklen_t length = sizeof datagram.from;
    const ssize_t count =
        ::recvfrom(fd_, datagram.bytes.data(), datagram.bytes.size(), MSG_DONTWAIT,
                   reinterpret_cast<sockaddr*>(&datagram.from), &length);
    if (count < 0)
        return std::nullopt;
    datagram.bytes.resize(static_cast<std::size_t>(count));
    return datagram;
}

std::optional<Datagram> UdpPeer::receive(std::chrono::milliseconds within) const {
    pollfd p{fd_, POLLIN, 0};
    // Negative waits become 0, a poll that returns at once; a timeout or a poll error gives
    // nothing.
    if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, within.count()))) <= 0)
        return std::nullopt;
    return try_receive();
}

std::vector<Datagram> UdpPeer::drain(std::chrono::milliseconds within) const {
    std::vector<Datagram> all;
    const auto deadline = Clock::now() + within;
    while (Clock::now() < deadline && all.size() < 10000) {
        // The remaining time is worked out again on each round, so the whole drain stays within
        // `within`.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto datagram = receive(left);
        if (!datagram)
            break;
        all.push_back(std::move(*datagram));
    }
    return all;
}

std::vector<Datagram> UdpPeer::waiting() const {
    std::vector<Datagram> all;
    while (auto datagram = try_receive())
        all.push_back(std::move(*datagram));
    return all;
}

} // namespace tftp_peer
