#pragma once
// A received datagram, read in place in its receive buffer of TFTP_RECEIVE_BUFFER_SIZE bytes.
// Fields stand at fixed offsets and nothing is rejected for being short: bytes past the
// datagram's end read as 0, whatever the buffer holds there, and no read leaves the buffer.
#include "net/TftpProtocol.h"

#include <string_view>

class CTftpDatagram {
public:
    // received: the receive's byte count; 0 or less means nothing arrived. truncated: the
    // receive reported a datagram longer than the buffer, which then holds its first
    // TFTP_RECEIVE_BUFFER_SIZE bytes. A count above the buffer's size also means truncated.
    CTftpDatagram(const BYTE* buffer, int received, BOOL truncated = FALSE);

    // Bytes that stand in the buffer, at most TFTP_RECEIVE_BUFFER_SIZE.
    int GetLength() const { return m_nLength; }
    BOOL IsTruncated() const { return m_bTruncated; }

    WORD GetOpcode() const { return GetWord(0); }
    // Of an ACK (or a DATA).
    WORD GetBlock() const { return GetWord(2); }
    // Of an ERROR.
    WORD GetErrorCode() const { return GetWord(2); }
    std::string_view GetErrorMessage() const { return GetText(4); }

    BYTE GetByte(int offset) const;
    WORD GetWord(int offset) const;
    // The text at offset, up to its NUL or the datagram's end; empty past the end.
    std::string_view GetText(int offset) const;

private:
    const BYTE* m_pBuffer;
    int m_nLength;
    BOOL m_bTruncated;
};
