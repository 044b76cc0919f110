#pragma once

#include "config.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrv508sim::tftp {

using Bytes = std::vector<std::uint8_t>;
using Options = std::vector<std::pair<std::string, std::string>>;

enum Opcode : std::uint16_t { Rrq = 1, Wrq = 2, Data = 3, Ack = 4, Error = 5, Oack = 6 };

inline constexpr std::uint16_t kRouterMessage = 0xFFFF;
inline constexpr std::uint32_t kDefaultBlockSize = 512;

struct Request {
    std::uint16_t opcode = 0;
    std::string filename;
    std::string mode;
    Options options; // names in lower case, as sent otherwise
};

// Opcode, block number or error code: the 16-bit field at `offset`, 0 if the datagram is shorter.
std::uint16_t field16(std::span<const std::uint8_t> packet, std::size_t offset);

// An ERROR packet's text: up to its NUL, or to the datagram's end.
std::string error_text(std::span<const std::uint8_t> packet);

// A read or write request; nothing when a text field lacks its NUL.
std::optional<Request> parse_request(std::span<const std::uint8_t> packet);

Bytes make_ack(std::uint16_t block);
Bytes make_data(std::uint16_t block, std::span<const std::uint8_t> payload);
Bytes make_oack(const Options& options);
Bytes make_error(std::uint16_t code, std::string_view text, TextForm form = TextForm::Terminated);

// Whether a decimal text is a number in [low, high], and its value.
std::optional<std::uint32_t> parse_number(std::string_view text, std::uint32_t low,
                                          std::uint32_t high);

} // namespace qrv508sim::tftp
