// The text by which an ERROR is logged: it always ends inside its array; a router message
// reaches the log unchanged up to its first NUL, and only when the datagram is known to end in
// that NUL; the other codes give their fixed texts, or the message unchanged inside the line.
#include "FuzzSupport.h"

#include "net/TftpErrorText.h"

#include <cstring>
#include <string>

using namespace movaran::fuzz;

namespace {

const char* const kStandardTexts[] = {
    "File not found.",         "Access violation.",    "Disk full or allocation exceeded.",
    "Illegal TFTP operation.", "Unknown transfer ID.", "File already exists.",
    "No Such user.",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Received in(data, size);
    const CTftpDatagram error(in.buffer.get(), in.received, in.truncated ? TRUE : FALSE);
    char text[TFTP_ERROR_TEXT_SIZE];
    std::memset(text, 0x55, sizeof text);
    const TFTP_ERROR_KIND kind = FormatErrorText(error, text);

    const void* const end = std::memchr(text, 0, sizeof text);
    FUZZ_CHECK(end != nullptr, "the text has no NUL inside its array");
    const std::string shown(text);

    const std::string_view bytes = in.Bytes();
    const int length = in.stored;
    const unsigned code = (length > 2 ? static_cast<unsigned char>(bytes[2]) << 8 : 0) |
                          (length > 3 ? static_cast<unsigned char>(bytes[3]) : 0);
    const std::string message(TextAt(bytes, 4));
    const bool endsInNul = !in.truncated && length > 0 && bytes[length - 1] == '\0';

    if (code >= 1 && code <= 7) {
        FUZZ_CHECK(kind == TFTP_ERROR_LINE && shown == kStandardTexts[code - 1],
                   "code " + std::to_string(code) + ": " + shown);
    } else if (code == 0xFFFF && length != 4 && endsInNul) {
        FUZZ_CHECK(kind == TFTP_ERROR_ROUTER_MESSAGE, "a router message shown as a line");
        FUZZ_CHECK(shown == message, "the router's message changed: " + shown);
    } else if (code == 0xFFFF) {
        FUZZ_CHECK(kind == TFTP_ERROR_LINE && shown == "Return error 0xFFFF", shown);
    } else if (length == 4) {
        FUZZ_CHECK(kind == TFTP_ERROR_LINE &&
                       shown == "Return error (" + std::to_string(code) + ")",
                   shown);
    } else {
        FUZZ_CHECK(kind == TFTP_ERROR_LINE &&
                       shown == "Return error '" + message + "' (" + std::to_string(code) + ")",
                   shown);
    }
    return 0;
}
