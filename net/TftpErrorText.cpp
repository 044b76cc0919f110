/*
 * Picks the log text for an ERROR packet from its code and length. Codes 1 to 7 get their fixed
 * texts, and TFTP_CODE_ROUTER_MESSAGE passes the router's text through when it is complete. Any
 * other code shows the message and the number.
 */
#include "net/TftpErrorText.h"

#include <cstdio>

namespace {

const char* const g_standardTexts[] = {
    "File not found.",         "Access violation.",    "Disk full or allocation exceeded.",
    "Illegal TFTP operation.", "Unknown transfer ID.", "File already exists.",
    "No Such user.",
};

} // namespace

TFTP_ERROR_KIND FormatErrorText(const CTftpDatagram& error, char (&text)[TFTP_ERROR_TEXT_SIZE]) {
    const UINT code = error.GetErrorCode();
    const int length = error.GetLength();
    const std::string_view message = error.GetErrorMessage();
    // An empty view may carry no pointer; "%.*s" still wants one.
    const char* const messageText = message.empty() ? "" : message.data();

    // g_standardTexts is indexed by code minus one. Code 0 falls through to the generic line.
    if (code >= 1 && code <= 7) {
        std::snprintf(text, sizeof text, "%s", g_standardTexts[code - 1]);
        return TFTP_ERROR_LINE;
    }
    if (code == TFTP_CODE_ROUTER_MESSAGE) {
        // A truncated datagram may have lost its closing NUL, so it never counts as a router
        // message.
        const bool endsInNul = !error.IsTruncated() && error.GetByte(length - 1) == 0;
        // A datagram of header size only carries no text, so it gets the fixed line.
        if (length != TFTP_HEADER_SIZE && endsInNul) {
            std::snprintf(text, sizeof text, "%.*s", static_cast<int>(message.size()), messageText);
            return TFTP_ERROR_ROUTER_MESSAGE;
        }
        std::snprintf(text, sizeof text, "Return error 0xFFFF");
        return TFTP_ERROR_LINE;
    }
    // "%.*s" bounds the copy to the view, which need not end in a NUL. For example, code 9 with
    // message "x" gives "Return error 'x' (9)".
    if (length == TFTP_HEADER_SIZE)
        std::snprintf(text, sizeof text, "Return error (%u)", code);
    else
        std::snprintf(text, sizeof text, "Return error '%.*s' (%u)",
                      static_cast<int>(message.size()), messageText, code);
    return TFTP_ERROR_LINE;
}
