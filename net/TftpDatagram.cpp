/*
 * Wraps a receive buffer without copying it. The constructor fixes how many bytes count, and every
 * accessor checks offsets against that length, so a read past the datagram gives 0 or an empty
 * view.
 */
#include "net/TftpDatagram.h"

#include <algorithm>
#include <cstring>

CTftpDatagram::CTftpDatagram(const BYTE* buffer, int received, BOOL truncated)
    : m_pBuffer(buffer), m_bTruncated(truncated || received > TFTP_RECEIVE_BUFFER_SIZE) {
    // A negative count becomes a length of 0, and a truncated datagram counts the full buffer.
    m_nLength = m_bTruncated ? TFTP_RECEIVE_BUFFER_SIZE : std::max(received, 0);
}

BYTE CTftpDatagram::GetByte(int offset) const {
    return offset >= 0 && offset < m_nLength ? m_pBuffer[offset] : 0;
}

WORD CTftpDatagram::GetWord(int offset) const {
    // Network byte order: bytes 0x00 0x05 give 5.
    return static_cast<WORD>(GetByte(offset) << 8 | GetByte(offset + 1));
}

std::string_view CTftpDatagram::GetText(int offset) const {
    if (offset < 0 || offset >= m_nLength)
        return {};
    const char* const start = reinterpret_cast<const char*>(m_pBuffer + offset);
    const std::size_t room = static_cast<std::size_t>(m_nLength - offset);
    const void* const nul = std::memchr(start, 0, room);
    // With no NUL in the remaining bytes, the text runs to the end of the datagram.
    return {start, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : room};
}
