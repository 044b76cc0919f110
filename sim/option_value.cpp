/*
 * Turns the text values of command-line options into configuration fields. List values are
 * comma-separated, and each element is parsed on its own. The first bad element makes the whole
 * value fail, but elements before it have already been added to the output container. Named values
 * match exact lower-case words.
 */
#include "option_value.h"

#include "tftp_wire.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace qrv508sim::value {

namespace {

// An empty text gives one empty part, and each separator adds a part: "1,,2" gives "1", "" and
// "2".
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

std::optional<std::uint16_t> opcode_named(std::string_view name) {
    static const std::pair<std::string_view, std::uint16_t> names[] = {
        {"rrq", tftp::Rrq}, {"wrq", tftp::Wrq},     {"data", tftp::Data},
        {"ack", tftp::Ack}, {"error", tftp::Error}, {"oack", tftp::Oack}};
    for (auto [text, code] : names)
        if (text == name)
            return code;
    return std::nullopt;
}

std::optional<PacketRule> packet_rule(std::string_view text) {
    PacketRule rule;
    // A count follows the first 'x': "data:3x2" drops the first two DATA datagrams for block 3. A
    // count of 0 parses, but that rule never matches.
    if (auto x = text.find('x'); x != std::string_view::npos) {
        auto count = number<std::uint32_t>(text.substr(x + 1));
        if (!count)
            return std::nullopt;
        rule.count = *count;
        text = text.substr(0, x);
    }
    // Without a ':' the whole text is the opcode name and no block is set.
    std::string_view kind = text.substr(0, text.find(':'));
    auto opcode = opcode_named(kind);
    if (!opcode)
        return std::nullopt;
    rule.opcode = *opcode;
    // A block is accepted with any opcode here; LossFilter only compares it for DATA and ACK.
    if (kind.size() < text.size()) {
        auto block = number<std::uint16_t>(text.substr(kind.size() + 1));
        if (!block)
            return std::nullopt;
        rule.block = *block;
    }
    return rule;
}

} // namespace

std::optional<double> fraction(std::string_view text) {
    char* end = nullptr;
    const std::string terminated(text);
    // strtod needs a NUL-terminated copy, and end must reach that NUL, so "0.5x" is refused while
    // "0.5" gives 0.5.
    const double result = std::strtod(terminated.c_str(), &end);
    // Written so that NaN, which fails every comparison, is refused too.
    if (terminated.empty() || *end != '\0' || !(result >= 0.0 && result <= 1.0))
        return std::nullopt;
    return result;
}

bool millis(std::string_view text, Millis& out) {
    auto ms = number<std::int64_t>(text);
    if (!ms || *ms < 0)
        return false;
    out = Millis{*ms};
    return true;
}

// New rules are appended after any that rules already held.
bool packet_rules(std::string_view text, std::vector<PacketRule>& rules) {
    for (const std::string& part : split(text, ',')) {
        auto rule = packet_rule(part);
        if (!rule)
            return false;
        rules.push_back(*rule);
    }
    return true;
}

bool block_set(std::string_view text, std::set<std::uint16_t>& blocks, bool* last) {
    for (const std::string& part : split(text, ',')) {
        // "last" is only recognised when a place for it is given; otherwise it goes to number like
        // any block.
        if (last && part == "last") {
            *last = true;
            continue;
        }
        auto block = number<std::uint16_t>(part);
        if (!block)
            return false;
        blocks.insert(*block);
    }
    return true;
}

bool block_delays(std::string_view text, std::map<std::uint16_t, Millis>& delays) {
    for (const std::string& part : split(text, ',')) {
        // Each part needs exactly one ':', as in "0:500", which delays the answer to the WRQ by
        // 500 ms. A later entry for the same block overrides an earlier one.
        auto pieces = split(part, ':');
        if (pieces.size() != 2)
            return false;
        auto block = number<std::uint16_t>(pieces[0]);
        auto ms = number<std::int64_t>(pieces[1]);
        if (!block || !ms || *ms < 0)
            return false;
        delays[*block] = Millis{*ms};
    }
    return true;
}

bool text_form(std::string_view text, TextForm& form) {
    if (text == "terminated")
        form = TextForm::Terminated;
    else if (text == "bare")
        form = TextForm::Bare;
    else if (text == "unterminated")
        form = TextForm::Unterminated;
    else
        return false;
    return true;
}

bool probe_answer(std::string_view text, SimConfig& config) {
    if (text == "router") {
        config.probe_answer = ProbeAnswer::RouterError;
    } else if (text.starts_with("error:")) {
        auto code = number<std::uint16_t>(text.substr(6));
        if (!code)
            return false;
        // A code equal to tftp::kRouterMessage is stored as RouterError and any other as
        // OtherError; the code itself is kept either way.
        config.probe_answer =
            *code == tftp::kRouterMessage ? ProbeAnswer::RouterError : ProbeAnswer::OtherError;
        config.probe_error_code = *code;
    } else if (text == "data") {
        config.probe_answer = ProbeAnswer::Data;
    } else if (text == "ack") {
        config.probe_answer = ProbeAnswer::Ack;
    } else if (text == "oack") {
        config.probe_answer = ProbeAnswer::Oack;
    } else if (text == "none") {
        config.probe_answer = ProbeAnswer::None;
    } else {
        return false;
    }
    return true;
}

bool login_mode(std::string_view text, LoginMode& mode) {
    static const std::pair<std::string_view, LoginMode> modes[] = {
        {"normal", LoginMode::Normal}, {"silent", LoginMode::Silent}, {"close", LoginMode::Close},
        {"split", LoginMode::Split},   {"nul", LoginMode::Nul},       {"flood", LoginMode::Flood},
        {"refuse", LoginMode::Refuse}};
    for (auto [name, value] : modes) {
        if (name == text) {
            mode = value;
            return true;
        }
    }
    return false;
}

OackOverride oack_override(std::string_view text) {
    // Any other text, even an empty one, is sent in the OACK exactly as given.
    if (text == "none")
        return {OackOverride::Kind::Omit, {}};
    return {OackOverride::Kind::Value, std::string(text)};
}

} // namespace qrv508sim::value
