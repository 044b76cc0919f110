#pragma once
// A UDP peer of the test's own at 127.0.5.N, that sends raw bytes to the discovery socket and
// keeps what comes back.
#include "tests/support/UdpPeer.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using tftp_peer::Bytes;

class LoopbackPeer {
public:
    explicit LoopbackPeer(std::string address)
        : m_address(std::move(address)), m_peer(m_address, 0) {}

    const std::string& Address() const { return m_address; }
    // Whether the datagram went out to 127.0.0.1:port.
    bool SendTo(std::uint16_t port, const Bytes& bytes) const {
        return m_peer.send(tftp_peer::endpoint("127.0.0.1", port), bytes);
    }
    // Every datagram waiting for this peer now.
    std::vector<Bytes> Received() const {
        std::vector<Bytes> all;
        for (auto& datagram : m_peer.waiting())
            all.push_back(std::move(datagram.bytes));
        return all;
    }

private:
    std::string m_address;
    tftp_peer::UdpPeer m_peer;
};

// An ERROR packet: opcode 5, code, text and its NUL.
inline Bytes ErrorPacket(std::uint16_t code, const std::string& text) {
    return tftp_peer::error(code, text);
}
