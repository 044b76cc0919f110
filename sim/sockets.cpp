/*
 * Thin POSIX wrappers that open non-blocking, close-on-exec UDP sockets and TCP listeners bound to
 * a given address. They also move datagrams with recvmsg and sendmsg, carrying IP_PKTINFO so that
 * a socket bound to every address can learn each datagram's destination and answer from it. A
 * failure of socket, bind or listen writes the call's name and strerror text into the caller's
 * error string and returns a default UniqueFd.
 */
#include "sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>

namespace qrv508sim {

namespace {

// Largest DATA a block size of 65464 can produce, with room to spare to notice longer ones.
constexpr std::size_t kReceiveBuffer = 65536;

// port arrives in host order and is converted by htons. Port 0 lets the kernel choose a free port.
bool bind_to(int fd, in_addr address, std::uint16_t port, std::string& error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
        return true;
    error = "bind " + to_string(local) + ": " + std::strerror(errno);
    return false;
}

} // namespace

UniqueFd open_udp(in_addr address, std::uint16_t port, bool learn_local_address,
                  std::string& error) {
    UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    const int on = 1;
    // IP_PKTINFO must be set before traffic arrives, so that each recvmsg carries the in_pktinfo
    // control message that receive_datagram reads.
    if (learn_local_address)
        ::setsockopt(fd.get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    if (!bind_to(fd.get(), address, port, error))
        return {};
    return fd;
}

UniqueFd open_tcp_listener(in_addr address, std::uint16_t port, std::string& error) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (!bind_to(fd.get(), address, port, error))
        return {};
    if (::listen(fd.get(), 8) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        return {};
    }
    return fd;
}

std::optional<Datagram> receive_datagram(int fd) {
    Datagram datagram;
    // Reads into the full buffer, then shrinks it to the length recvmsg returned.
    datagram.bytes.resize(kReceiveBuffer);
    iovec iov{datagram.bytes.data(), datagram.bytes.size()};
    // Room for exactly one in_pktinfo control message, aligned as cmsghdr requires.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &datagram.from;
    message.msg_namelen = sizeof datagram.from;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = ::recvmsg(fd, &message, 0);
    // On a non-blocking socket, EAGAIN lands here as well, which ends the caller's read loop.
    if (length < 0)
        return std::nullopt;
    datagram.bytes.resize(static_cast<std::size_t>(length));
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            // ipi_spec_dst is the local address the datagram was sent to; send_datagram later uses
            // it as the source of the answer.
            datagram.local = info.ipi_spec_dst;
        }
    }
    return datagram;
}

void send_datagram(int fd, std::span<const std::uint8_t> bytes, const sockaddr_in& to,
                   std::optional<in_addr> source) {
    iovec iov{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in*>(&to);
    message.msg_namelen = sizeof to;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    // Without a source, no control data is attached and the kernel picks the source address
    // itself.
    if (source) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst = *source;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // Loss is the peer's to recover from, as it would be on a real network.
    (void)::sendmsg(fd, &message, 0);
}

std::string to_string(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

bool same_endpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace qrv508sim
