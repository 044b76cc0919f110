#pragma once
// TFTP packets built and read byte by byte, for tests that play one side of a transfer. The
// builders put exactly what they are given, so a test can make what a sound peer never sends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tftp_peer {

using Bytes = std::vector<std::uint8_t>;
// Option names and values, in the order they go out.
using Options = std::vector<std::pair<std::string, std::string>>;

// The program's probe: a read request for TROUTER.BIN in octet mode.
Bytes rrq_probe();
Bytes wrq(const Options& options, const std::string& file = "TROUTER.BIN");
Bytes data(std::uint16_t block, const Bytes& payload);
Bytes ack(std::uint16_t block);
Bytes error(std::uint16_t code, const std::string& text);
Bytes oack(const Options& options);

// The 16-bit field at `offset`, or 0xDEAD, which no test expects, when the packet is too short.
std::uint16_t field16(const Bytes& packet, std::size_t offset);
// Text fields from `offset` on, each up to its NUL.
std::vector<std::string> texts(const Bytes& packet, std::size_t offset);

} // namespace tftp_peer
