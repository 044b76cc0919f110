#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qrv508sim {

// SHA-256 of the bytes as lower-case hex.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

} // namespace qrv508sim
