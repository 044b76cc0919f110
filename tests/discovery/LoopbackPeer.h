#pragma once
// A UDP peer of the test's own at 127.0.5.N, that sends raw bytes to the discovery socket and
// keeps what comes back.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class LoopbackPeer {
public:
    explicit LoopbackPeer(std::string address);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    const std::string& Address() const { return m_address; }
    // Whether the datagram went out to 127.0.0.1:port.
    bool SendTo(std::uint16_t port, const Bytes& bytes) const;
    // Every datagram waiting for this peer now.
    std::vector<Bytes> Received() const;

private:
    std::string m_address;
    int m_fd = -1;
};

// An ERROR packet: opcode 5, code, text and its NUL.
Bytes ErrorPacket(std::uint16_t code, const std::string& text);
