#pragma once
// The options of a received OACK. Names compare with exact case; other options are skipped.
#include "net/TftpDatagram.h"

#include <string_view>

struct CTftpOptions {
    BOOL m_bBlockSize = FALSE;
    int m_nBlockSize = 0;
    BOOL m_bTimeout = FALSE;
    int m_nTimeout = 0; // seconds
};

// Walks the name-value pairs from byte 2 to the end of the datagram; a name given twice keeps
// its last value.
CTftpOptions ReadOptions(const CTftpDatagram& oack);

// Leading white space, one optional sign, then decimal digits up to the first other byte.
// No digits read as 0; a value beyond the 32-bit range reads as its nearest limit.
int ReadOptionValue(std::string_view text);
