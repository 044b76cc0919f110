/*
 * Encodes and decodes TFTP packets as byte vectors, with big-endian 16-bit fields and
 * NUL-terminated texts. The builders write the opcode and then their fields in wire order. On
 * short input the readers return zero, empty or nullopt rather than reading past the end.
 */
#include "tftp_wire.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qrv508sim::tftp {

namespace {

void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

void put_text(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::uint16_t field16(std::span<const std::uint8_t> packet, std::size_t offset) {
    if (packet.size() < offset + 2)
        return 0;
    // Reads big-endian, so bytes 0x00 0x05 give 5. A packet too short for the field yields 0.
    return static_cast<std::uint16_t>(packet[offset] << 8 | packet[offset + 1]);
}

std::optional<Request> parse_request(std::span<const std::uint8_t> packet) {
    Request request;
    request.opcode = field16(packet, 0);
    std::vector<std::string> texts;
    std::size_t start = 2;
    // Every text, the last included, must end in a NUL, or the whole request is rejected. For
    // example, f NUL octet NUL blksize NUL 1024 NUL gives the texts f, octet, blksize and 1024.
    while (start < packet.size()) {
        auto nul = std::find(packet.begin() + static_cast<std::ptrdiff_t>(start), packet.end(), 0);
        if (nul == packet.end())
            return std::nullopt;
        texts.emplace_back(packet.begin() + static_cast<std::ptrdiff_t>(start), nul);
        start = static_cast<std::size_t>(nul - packet.begin()) + 1;
    }
    if (texts.size() < 2)
        return std::nullopt;
    request.filename = texts[0];
    request.mode = lower(texts[1]);
    // A trailing name without a value is ignored, as clients padding with NULs expect.
    for (std::size_t i = 2; i + 1 < texts.size(); i += 2)
        request.options.emplace_back(lower(texts[i]), texts[i + 1]);
    return request;
}

std::string error_text(std::span<const std::uint8_t> packet) {
    // The opcode and code take the first four bytes. The text runs to the first NUL, or to the end
    // of the packet when there is none.
    if (packet.size() <= 4)
        return {};
    const auto text = packet.subspan(4);
    const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
    return std::string(text.begin(), end);
}

Bytes make_ack(std::uint16_t block) {
    Bytes out;
    put16(out, Ack);
    put16(out, block);
    return out;
}

Bytes make_data(std::uint16_t block, std::span<const std::uint8_t> payload) {
    Bytes out;
    put16(out, Data);
    put16(out, block);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes make_oack(const Options& options) {
    Bytes out;
    put16(out, Oack);
    for (const auto& [name, value] : options) {
        put_text(out, name);
        put_text(out, value);
    }
    return out;
}

Bytes make_error(std::uint16_t code, std::string_view text, TextForm form) {
    Bytes out;
    put16(out, Error);
    put16(out, code);
    // Bare stops after the code and Terminated appends a NUL after the text. Any other form sends
    // the text without a NUL.
    if (form == TextForm::Bare)
        return out;
    out.insert(out.end(), text.begin(), text.end());
    if (form == TextForm::Terminated)
        out.push_back(0);
    return out;
}

std::optional<std::uint32_t> parse_number(std::string_view text, std::uint32_t low,
                                          std::uint32_t high) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, trailing characters, values past 32 bits, and values outside low to high
    // inclusive. With low 8 and high 1024, "512" passes while "512k" and "2048" fail.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace qrv508sim::tftp
