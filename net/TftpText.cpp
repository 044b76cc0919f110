/*
 * Writes NUL-ended text fields into a packet area, each call returning the offset where the next
 * field starts.
 */
#include "net/TftpText.h"

#include <cstdio>
#include <cstring>

int AppendString(BYTE* area, int offset, const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    std::memcpy(area + offset, text, size);
    return offset + static_cast<int>(size);
}

int AppendNumber(BYTE* area, int offset, int value) {
    char text[12]; // "-2147483648" and its NUL
    std::snprintf(text, sizeof text, "%d", value);
    return AppendString(area, offset, text);
}

// For example, name "blksize" and value 4096 at offset 0 take 8 bytes then 5 bytes, so the call
// returns 13.
int AppendOption(BYTE* area, int offset, const char* name, int value) {
    return AppendNumber(area, AppendString(area, offset, name), value);
}
