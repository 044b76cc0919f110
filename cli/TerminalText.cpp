#include "cli/TerminalText.h"

#include <cstdio>

namespace {

bool IsControl(unsigned char c) {
    if (c == '\r' || c == '\n' || c == '\t')
        return false;
    // C0, DEL, and C1: a terminal in 8-bit mode takes 0x9B as the start of a sequence.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

} // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsControl(c)) {
            shown += ch;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        shown += escaped;
    }
    return shown;
}
