/*
 * Reads, without blocking, every frame the packet socket has taken in since construction and keeps
 * the IPv4 UDP ones seen on Ethernet-type interfaces. Each call to Seen appends to one list, so
 * earlier datagrams stay in it. Because the socket is SOCK_DGRAM, frames arrive without their link
 * header and byte offsets count from the IP header.
 */
#include "WireCapture.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// inet_ntoa returns a shared static buffer; the result is copied into the std::string at once, so
// each call keeps its own text.
std::string Dotted(const std::uint8_t* bytes) {
    in_addr address;
    std::copy(bytes, bytes + 4, reinterpret_cast<std::uint8_t*>(&address));
    return inet_ntoa(address);
}

// Reads a big-endian 16-bit field: bytes 0x00 0x45 give 69.
std::uint16_t Word(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// An index with no interface behind it yields an empty name.
std::string DeviceName(int index) {
    char name[IF_NAMESIZE] = {};
    return if_indextoname(static_cast<unsigned>(index), name) != nullptr ? name : "";
}

} // namespace

WireCapture::WireCapture()
    // Only taps of every protocol see what leaves: taps of one protocol see arrivals alone.
    : m_fd(socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_ALL))) {}

WireCapture::~WireCapture() {
    if (m_fd >= 0)
        close(m_fd);
}

const std::vector<WireDatagram>& WireCapture::Seen() {
    // 70000 bytes exceed the largest IPv4 datagram of 65535 bytes, so no frame is cut short.
    std::vector<std::uint8_t> buffer(70000);
    std::uint8_t* const frame = buffer.data();
    for (;;) {
        sockaddr_ll link{};
        socklen_t linkLength = sizeof link;
        const ssize_t length = recvfrom(m_fd, frame, buffer.size(), 0,
                                        reinterpret_cast<sockaddr*>(&link), &linkLength);
        // The socket is nonblocking, so recvfrom fails once the queue is empty, and that ends the
        // loop.
        if (length < 0)
            break;
        // Loopback shows each datagram twice, once each way; only the interfaces count.
        if (link.sll_hatype != ARPHRD_ETHER || link.sll_protocol != htons(ETH_P_IP) ||
            length < 20 || frame[9] != IPPROTO_UDP)
            continue;
        // The low nibble counts 32-bit words: a first byte of 0x45 gives 5 × 4 = 20 bytes of
        // header.
        const std::size_t header = static_cast<std::size_t>(frame[0] & 0x0F) * 4;
        if (static_cast<std::size_t>(length) < header + 8)
            continue;
        const std::uint8_t* udp = frame + header;
        // The UDP length covers its own 8-byte header plus the payload; a length beyond what was
        // received skips the frame instead of reading past it.
        const std::size_t udpLength = Word(udp + 4);
        if (udpLength < 8 || header + udpLength > static_cast<std::size_t>(length))
            continue;
        // The source address sits at offset 12 and the destination at 16 of the IP header.
        m_seen.push_back({link.sll_pkttype == PACKET_OUTGOING, Dotted(frame + 12),
                          Dotted(frame + 16), Word(udp), Word(udp + 2),
                          std::vector<std::uint8_t>(udp + 8, udp + udpLength),
                          DeviceName(link.sll_ifindex)});
    }
    return m_seen;
}
