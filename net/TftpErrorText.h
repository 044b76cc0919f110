#pragma once
// The log text by which a received ERROR packet is reported.
#include "net/TftpDatagram.h"

enum TFTP_ERROR_KIND {
    TFTP_ERROR_LINE,           // a line of its own
    TFTP_ERROR_ROUTER_MESSAGE, // the router's own text, shown unchanged
};

// Room for "Return error '%s' (%u)" around the longest message the buffer can hold.
inline constexpr int TFTP_ERROR_TEXT_SIZE = 14 + (TFTP_RECEIVE_BUFFER_SIZE - 4) + 3 + 5 + 1 + 1;

// Writes the text, NUL-terminated, and tells how it is to be shown. A router message counts
// only when the datagram is known to end in its NUL, which a truncated one is not.
TFTP_ERROR_KIND FormatErrorText(const CTftpDatagram& error, char (&text)[TFTP_ERROR_TEXT_SIZE]);
