#pragma once
// A UDP socket of the test's own that sends raw datagrams and takes what comes back: the peer
// of the program or of the simulated router in tests that speak TFTP byte by byte. Its waits
// block the thread, so a test whose window runs on the same thread waits through the event loop
// and takes datagrams with try_receive.
#include "tests/support/TftpPackets.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tftp_peer {

struct Datagram {
    Bytes bytes;
    sockaddr_in from{};
};

sockaddr_in endpoint(const std::string& address, std::uint16_t port);

class UdpPeer {
public:
    // Bound by the system at the first send.
    UdpPeer();
    // Bound to address and port (0: a port the system picks); ready() tells whether it is.
    UdpPeer(const std::string& address, std::uint16_t port);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool ready() const { return fd_ >= 0; }
    std::uint16_t port() const;
    // Whether the whole datagram went out.
    bool send(const sockaddr_in& to, const Bytes& bytes) const;
    // A datagram already waiting; nothing when none is.
    std::optional<Datagram> try_receive() const;
    // The next datagram, waiting up to `within` for it.
    std::optional<Datagram> receive(std::chrono::milliseconds within) const;
    // Every datagram that arrives within the time.
    std::vector<Datagram> drain(std::chrono::milliseconds within) const;
    // Every datagram waiting now.
    std::vector<Datagram> waiting() const;

private:
    int fd_ = -1;
};

} // namespace tftp_peer
