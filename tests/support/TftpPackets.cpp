/*
 * Builds TFTP packets as byte vectors: a big-endian 16-bit opcode, then the fields, with each text
 * written as its bytes followed by a NUL. field16 and texts read packets back. The opcodes are the
 * TFTP standard's: 1 read request, 2 write request, 3 data, 4 ack, 5 error, 6 option ack.
 */
#include "tests/support/TftpPackets.h"

namespace tftp_peer {

namespace {

void put16(Bytes& out, std::uint16_t value) {
    // High byte first: 0x0102 goes out as 01 02.
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_text(Bytes& out, const std::string& text) {
    for (const char c : text)
        out.push_back(static_cast<std::uint8_t>(c));
    // The NUL ends the text, so a text with a NUL inside reads back as two.
    out.push_back(0);
}

void put_options(Bytes& out, const Options& options) {
    for (const auto& [name, value] : options) {
        put_text(out, name);
        put_text(out, value);
    }
}

} // namespace

Bytes rrq_probe() {
    Bytes out;
    put16(out, 1);
    put_text(out, "TROUTER.BIN");
    put_text(out, "octet");
    return out;
}

Bytes wrq(const Options& options, const std::string& file) {
    Bytes out;
    put16(out, 2);
    put_text(out, file);
    put_text(out, "octet");
    put_options(out, options);
    return out;
}

Bytes data(std::uint16_t block, const Bytes& payload) {
    Bytes out;
    // Four header bytes, opcode then block number, followed by the payload as given, at any
    // length.
    out.reserve(4 + payload.size());
    put16(out, 3);
    put16(out, block);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes ack(std::uint16_t block) {
    Bytes out;
    put16(out, 4);
    put16(out, block);
    return out;
}

Bytes error(std::uint16_t code, const std::string& text) {
    Bytes out;
    put16(out, 5);
    put16(out, code);
    put_text(out, text);
    return out;
}

Bytes oack(const Options& options) {
    Bytes out;
    put16(out, 6);
    put_options(out, options);
    return out;
}

std::uint16_t field16(const Bytes& packet, std::size_t offset) {
    if (packet.size() < offset + 2)
        return 0xDEAD;
    // Big-endian: bytes 01 02 at offset give 0x0102.
    return static_cast<std::uint16_t>(packet[offset] << 8 | packet[offset + 1]);
}

std::vector<std::string> texts(const Bytes& packet, std::size_t offset) {
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = offset; i < packet.size(); ++i) {
        // Text after the last NUL is dropped: the bytes "a", 0, "b" give only "a".
        if (packet[i] == 0) {
            out.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(packet[i]);
        }
    }
    return out;
}

} // namespace tftp_peer
