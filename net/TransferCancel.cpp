/*
 * Stops the upload first, so no resend or report follows, then sends the router an ERROR with code
 * 0 and the reason.
 */
#include "net/TransferCancel.h"

#include "net/TftpPackets.h"

#include <cstdio>

namespace {

constexpr WORD TFTP_ERROR_NOT_DEFINED = 0;

} // namespace

void CancelTransfer(CTftpUploadSocket& socket, const char* lpszText) {
    socket.Abandon();
    BYTE packet[TFTP_HEADER_SIZE + 96];
    char text[96];
    // Copying through snprintf cuts the reason to 95 characters and its NUL, which fits the
    // packet's 96 bytes of text.
    std::snprintf(text, sizeof text, "%s", lpszText);
    const int nLength = BuildError(packet, TFTP_ERROR_NOT_DEFINED, text);
    const sockaddr_in& router = socket.m_peer;
    socket.SendTo(packet, nLength, reinterpret_cast<const sockaddr*>(&router), sizeof router);
}
