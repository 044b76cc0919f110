#pragma once
// Every UDP datagram that leaves or reaches this namespace's interfaces, in the order the
// interfaces saw them: what the program put on the wire, not what it meant to send.
#include <cstdint>
#include <string>
#include <vector>

struct WireDatagram {
    bool outgoing;
    std::string from; // dotted
    std::string to;   // dotted
    std::uint16_t fromPort;
    std::uint16_t toPort;
    std::vector<std::uint8_t> payload;
    std::string device; // the interface that saw it
};

class WireCapture {
public:
    WireCapture(); // starts capturing at once
    ~WireCapture();
    WireCapture(const WireCapture&) = delete;
    WireCapture& operator=(const WireCapture&) = delete;

    bool Open() const { return m_fd >= 0; }
    // Everything captured so far, oldest first.
    const std::vector<WireDatagram>& Seen();

private:
    int m_fd = -1;
    std::vector<WireDatagram> m_seen;
};
