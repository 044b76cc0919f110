#include "cli/TerminalText.h"

#include <cstdio>

namespace {

bool IsControl(unsigned char c) {
    if (c == '\r' || c == '\n' || c == '\t')
        return false;
    // C0, DEL, and C1: a terminal in 8-bit mode takes 0x9B as the start of a sequence.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

bool InRange(std::string_view text, std::size_t at, unsigned char least, unsigned char most) {
    if (at >= text.size())
        return false;
    const auto c = static_cast<unsigned char>(text[at]);
    return c >= least && c <= most;
}

// The length of the valid UTF-8 sequence at the start of text, 0 when there is none: the
// well-formed sequences of the Unicode standard, so no overlong form, no surrogate and nothing
// above U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char least = 0x80;
    unsigned char most = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = lead == 0xE0 ? 0xA0 : 0x80;
        most = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = lead == 0xF0 ? 0x90 : 0x80;
        most = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (!InRange(text, 1, least, most))
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!InRange(text, i, 0x80, 0xBF))
            return 0;
    return length;
}

void AppendEscaped(std::string& shown, std::string_view bytes) {
    for (const char ch : bytes) {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(ch));
        shown += escaped;
    }
}

} // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        if (const std::size_t length = Utf8SequenceAt(rest); length > 0) {
            // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
            const bool bControl = length == 2 && static_cast<unsigned char>(rest[0]) == 0xC2 &&
                                  InRange(rest, 1, 0x80, 0x9F);
            if (bControl)
                AppendEscaped(shown, rest.substr(0, length));
            else
                shown += rest.substr(0, length);
            at += length;
            continue;
        }
        if (IsControl(static_cast<unsigned char>(rest[0])))
            AppendEscaped(shown, rest.substr(0, 1));
        else
            shown += rest[0];
        ++at;
    }
    return shown;
}
