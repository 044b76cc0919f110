// The lock-step floor: a bare blocking TFTP-shaped client and server, two system calls per
// block on each side and nothing else, so that the wire clock times them over the same span
// as the real clients.
//   lockstep-floor serve ADDRESS        answers on ADDRESS:69 until killed
//   lockstep-floor send ADDRESS FILE    writes FILE in 4096-byte blocks
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Matches the blksize option sent in the request, so every DATA packet but the last carries this
// much.
constexpr std::size_t kBlockSize = 4096;

sockaddr_in at(const char* address, std::uint16_t port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &where.sin_addr);
    return where;
}

// Answers every datagram from any peer with a four-byte ACK and keeps no per-transfer state, so
// the client's sequence alone drives the transfer. It returns only if the socket or bind fails.
int serve(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local = at(address, 69);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::perror("lockstep-floor serve");
        return 1;
    }
    // Static, so the 64 KiB buffer is not on the stack. It holds any UDP datagram.
    static unsigned char datagram[65536];
    for (;;) {
        sockaddr_in from{};
        socklen_t from_length = sizeof from;
        const ssize_t n = ::recvfrom(fd, datagram, sizeof datagram, 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_length);
        if (n < 4)
            continue;
        // A write request is acknowledged as block 0, DATA n as block n.
        unsigned char ack[4] = {0, 4, 0, 0};
        // Opcode 3 (DATA) gets its two block bytes echoed. Opcode 2 (write request) keeps block 0.
        // Any other opcode gets no reply.
        if (datagram[1] == 3) {
            ack[2] = datagram[2];
            ack[3] = datagram[3];
        } else if (datagram[1] != 2) {
            continue;
        }
        ::sendto(fd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(&from), from_length);
    }
}

int send(const char* address, const char* file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> image{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // There is no retransmission, so a lost packet ends the run with 1 after five seconds instead
    // of hanging.
    const timeval patience{5, 0};
    if (image.empty() || fd < 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience) != 0) {
        std::perror("lockstep-floor send");
        return 1;
    }
    const sockaddr_in server = at(address, 69);
    const auto* to = reinterpret_cast<const sockaddr*>(&server);
    // The literal is split because "\04096" would read as the octal escape \040 followed by "96".
    // The implicit final NUL terminates "4096", and sizeof counts it.
    static const char request[] = "\0\2TROUTER.BIN\0octet\0blksize\0"
                                  "4096";
    unsigned char ack[16];
    // The reply must be exactly four bytes; a longer OACK ends the run.
    if (::sendto(fd, request, sizeof request, 0, to, sizeof server) < 0 ||
        ::recv(fd, ack, sizeof ack, 0) != 4)
        return 1;
    // The count is one more than the number of full blocks, so a short block always ends the
    // transfer. For example, 10000 bytes give 4096, 4096 and 1808, and 8192 bytes give 4096, 4096
    // and 0.
    const std::size_t blocks = image.size() / kBlockSize + 1;
    static unsigned char packet[4 + kBlockSize];
    for (std::size_t block = 1; block <= blocks; ++block) {
        const std::size_t offset = (block - 1) * kBlockSize;
        const std::size_t length = std::min(kBlockSize, image.size() - offset);
        // packet[0] stays zero from static initialisation, so the opcode reads 0x0003.
        packet[1] = 3;
        // The block number goes out big-endian, and only its low 16 bits are sent.
        packet[2] = static_cast<unsigned char>(block >> 8);
        packet[3] = static_cast<unsigned char>(block);
        std::memcpy(packet + 4, image.data() + offset, length);
        // Each block waits for its own ACK. An ACK for any other block number ends the run with 1.
        if (::sendto(fd, packet, 4 + length, 0, to, sizeof server) < 0 ||
            ::recv(fd, ack, sizeof ack, 0) != 4 || ack[2] != packet[2] || ack[3] != packet[3])
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0)
        return serve(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "send") == 0)
        return send(argv[2], argv[3]);
    // Wrong arguments exit with 2, while a failed serve or send returns 1.
    std::fprintf(stderr, "usage: lockstep-floor serve ADDRESS | send ADDRESS FILE\n");
    return 2;
}
