#include "LoopbackPeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackPeer::LoopbackPeer(std::string address)
    : m_address(std::move(address)),
      m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    inet_pton(AF_INET, m_address.c_str(), &at.sin_addr);
    // If binding fails, the socket is closed and m_fd becomes -1, so later sends and reads fail
    // and the destructor closes nothing.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

LoopbackPeer::~LoopbackPeer() {
    if (m_fd >= 0)
        close(m_fd);
}

bool LoopbackPeer::SendTo(std::uint16_t port, const Bytes& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only a send that takes the whole datagram counts as true.
    return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(bytes.size());
}

std::vector<Bytes> LoopbackPeer::Received() const {
    std::vector<Bytes> all;
    Bytes buffer(2048);
    ssize_t length;
    // recv returns -1 once the nonblocking queue is empty, which ends the loop; a datagram longer
    // than 2048 bytes is cut to the buffer.
    while ((length = recv(m_fd, buffer.data(), buffer.size(), 0)) >= 0)
        all.emplace_back(buffer.begin(), buffer.begin() + length);
    return all;
}

Bytes ErrorPacket(std::uint16_t code, const std::string& text) {
    // Sized once: growing a four-byte vector by insert trips GCC 12's array-bounds analysis.
    Bytes bytes(4 + text.size() + 1, 0);
    // Byte 0 stays 0 from the fill. The code goes in high byte first, so 0xFFFF gives 0xFF in
    // bytes 2 and 3, and the last byte stays 0 as the text's NUL.
    bytes[1] = 5;
    bytes[2] = static_cast<std::uint8_t>(code >> 8);
    bytes[3] = static_cast<std::uint8_t>(code);
    std::copy(text.begin(), text.end(), bytes.begin() + 4);
    return bytes;
}
