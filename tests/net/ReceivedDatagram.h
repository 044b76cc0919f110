#pragma once
// A datagram as a receive leaves it: its bytes at the start of a 1024-byte buffer whose other
// bytes hold leftovers of earlier datagrams. The leftovers are digits, so that a reader that
// looks past the datagram's end finds a value it should not.
#include "net/TftpDatagram.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

class CReceivedDatagram {
public:
    explicit CReceivedDatagram(const std::string& bytes) {
        std::fill(std::begin(m_buffer), std::end(m_buffer), static_cast<BYTE>('7'));
        const std::size_t stored = std::min(bytes.size(), sizeof m_buffer);
        std::copy_n(bytes.begin(), stored, m_buffer);
        m_nSize = static_cast<int>(bytes.size());
    }

    // As a receive that reports the datagram's own length, also past the buffer.
    CTftpDatagram WithLength() const { return CTftpDatagram(m_buffer, m_nSize); }
    // As a receive that fills the buffer and flags the rest as lost.
    CTftpDatagram WithFlag() const {
        const bool truncated = m_nSize > TFTP_RECEIVE_BUFFER_SIZE;
        return CTftpDatagram(m_buffer, std::min(m_nSize, TFTP_RECEIVE_BUFFER_SIZE),
                             truncated ? TRUE : FALSE);
    }

    BYTE m_buffer[TFTP_RECEIVE_BUFFER_SIZE];
    int m_nSize;
};

// Builds datagram bytes from pieces; embedded NULs survive.
inline std::string Bytes(std::initializer_list<std::string_view> pieces) {
    std::string bytes;
    for (std::string_view piece : pieces)
        bytes.append(piece);
    return bytes;
}

using namespace std::string_view_literals;

// One NUL, kept apart so that no escape sequence swallows the digits after it.
inline constexpr std::string_view Z{"\0", 1};
