#pragma once
// Readers of the simulator's option values. Each refuses a text that does not read in full.

#include "config.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace qrv508sim::value {

template <typename Number> std::optional<Number> number(std::string_view text) {
    Number result{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return result;
}

// A fraction from 0 to 1, in any form strtod reads.
std::optional<double> fraction(std::string_view text);

// Milliseconds, 0 or more.
bool millis(std::string_view text, Millis& out);

// Comma-separated KIND[:BLOCK][xCOUNT], for example "data:7", "ack:420x2", "oack".
bool packet_rules(std::string_view text, std::vector<PacketRule>& rules);

// Comma-separated block numbers; "last" sets `*last` where the option allows it.
bool block_set(std::string_view text, std::set<std::uint16_t>& blocks, bool* last);

// Comma-separated BLOCK:MS.
bool block_delays(std::string_view text, std::map<std::uint16_t, Millis>& delays);

bool text_form(std::string_view text, TextForm& form);
bool probe_answer(std::string_view text, SimConfig& config);
bool login_mode(std::string_view text, LoginMode& mode);

// "none" leaves the option out of the OACK; any other text is stated as it is.
OackOverride oack_override(std::string_view text);

} // namespace qrv508sim::value
