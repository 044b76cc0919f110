/*
 * Parses the options of an OACK. ReadOptions walks the NUL-separated name and value strings
 * through the datagram's bounded GetText, keeps only blksize and timeout, and hands each value to
 * ReadOptionValue. ReadOptionValue turns that value into an int and clamps it at the 32-bit
 * limits.
 */
#include "net/TftpOptions.h"

#include <climits>

namespace {

bool IsSpace(char c) {
    // Space and tab through CR, the same set that isspace takes in the C locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int ReadOptionValue(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    // Accumulated towards the negative side, whose range is the wider one.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        magnitude = magnitude * 10 + (text[at] - '0');
        // "9999999999" reaches the limit on its tenth digit and reads as 2147483647. "-2147483648"
        // meets its limit exactly and becomes INT_MIN.
        if (magnitude >= limit) {
            magnitude = limit;
            // The rest of the digits can only push further past the limit.
            break;
        }
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

CTftpOptions ReadOptions(const CTftpDatagram& oack) {
    CTftpOptions options;
    // Positions count from byte 2, just past the opcode.
    const int end = oack.GetLength() - 2;
    int name = 0;
    while (name < end) {
        const std::string_view nameText = oack.GetText(2 + name);
        // The value starts one byte past the name's end, after its NUL.
        const int value = name + static_cast<int>(nameText.size()) + 1;
        // A name with no room left for a value ends the walk.
        if (value >= end)
            break;
        const std::string_view valueText = oack.GetText(2 + value);
        // A run of NUL bytes, with an empty name and an empty value, ends the walk.
        if (nameText.empty() && valueText.empty())
            break;
        if (nameText == TFTP_OPTION_BLKSIZE) {
            options.m_bBlockSize = TRUE;
            options.m_nBlockSize = ReadOptionValue(valueText);
        } else if (nameText == TFTP_OPTION_TIMEOUT) {
            options.m_bTimeout = TRUE;
            options.m_nTimeout = ReadOptionValue(valueText);
        }
        // For "blksize\0" followed by "1428\0", the name is at 0 and the value at 8, so the next
        // name is at 13.
        name = value + static_cast<int>(valueText.size()) + 1;
    }
    return options;
}
