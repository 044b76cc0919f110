// The log text and kind of received ERROR packets.
#include "net/TftpErrorText.h"
#include "ReceivedDatagram.h"

#include <gtest/gtest.h>

namespace {

// These are the opcode of an ERROR packet, the 0xFFFF code that selects the router-message form,
// and code 8, which has no fixed sentence of its own.
constexpr std::string_view ERROR = "\x00\x05"sv;
constexpr std::string_view ROUTER = "\xFF\xFF"sv;
constexpr std::string_view CODE_8 = "\x00\x08"sv;

// A received packet, the kind FormatErrorText must return for it and the exact text it must write.
struct ErrorCase {
    const char* name;
    std::string bytes;
    TFTP_ERROR_KIND kind;
    std::string text;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class TftpErrorText : public testing::TestWithParam<ErrorCase> {};

// Both receive reports of the same bytes must give the same kind and text. The text buffer is
// TFTP_ERROR_TEXT_SIZE bytes, the size FormatErrorText writes into.
TEST_P(TftpErrorText, Formats) {
    const CReceivedDatagram received(GetParam().bytes);
    for (const CTftpDatagram& datagram : {received.WithLength(), received.WithFlag()}) {
        char text[TFTP_ERROR_TEXT_SIZE];
        EXPECT_EQ(FormatErrorText(datagram, text), GetParam().kind);
        EXPECT_EQ(std::string(text), GetParam().text);
    }
}

// Two big-endian bytes of a code: Code(65534) gives 0xFF, 0xFE and Code(8) gives 0x00, 0x08.
std::string Code(int code) {
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

// Four header bytes, these buffer-size-minus-5 bytes and a final NUL fill the receive buffer
// exactly. The message of buffer size minus 4 fills it with no room left for a NUL.
const std::string g_longMessage(TFTP_RECEIVE_BUFFER_SIZE - 5, 'r');
const std::string g_fullMessage(TFTP_RECEIVE_BUFFER_SIZE - 4, 'm');

// Codes 1 to 7 give a fixed sentence whatever text follows. 0xFFFF gives the router form, taken up
// to the first NUL, only when the last received byte is a NUL; otherwise it falls back to the
// 0xFFFF line. Other codes quote their text, cut at the buffer's end when no NUL came, with
// percent signs kept as written. A complete header with no text omits the quotes, but a datagram
// shorter than the header quotes an empty message. ThreeBytes' 0xFF is the code's high byte,
// giving 0xFF00 = 65280.
INSTANTIATE_TEST_SUITE_P(
    Packets, TftpErrorText,
    testing::Values(
        ErrorCase{"Code1", Bytes({ERROR, Code(1), "no such file", Z}), TFTP_ERROR_LINE,
                  "File not found."},
        ErrorCase{"Code2", Bytes({ERROR, Code(2), Z}), TFTP_ERROR_LINE, "Access violation."},
        ErrorCase{"Code3HeaderOnly", Bytes({ERROR, Code(3)}), TFTP_ERROR_LINE,
                  "Disk full or allocation exceeded."},
        ErrorCase{"Code4", Bytes({ERROR, Code(4), "x", Z}), TFTP_ERROR_LINE,
                  "Illegal TFTP operation."},
        ErrorCase{"Code5", Bytes({ERROR, Code(5), "x"}), TFTP_ERROR_LINE, "Unknown transfer ID."},
        ErrorCase{"Code6", Bytes({ERROR, Code(6), "x", Z}), TFTP_ERROR_LINE,
                  "File already exists."},
        ErrorCase{"Code7", Bytes({ERROR, Code(7), "x", Z}), TFTP_ERROR_LINE, "No Such user."},
        ErrorCase{"RouterHeaderOnly", Bytes({ERROR, ROUTER}), TFTP_ERROR_LINE,
                  "Return error 0xFFFF"},
        ErrorCase{"RouterMessage", Bytes({ERROR, ROUTER, "Erasing flash ...\r\n", Z}),
                  TFTP_ERROR_ROUTER_MESSAGE, "Erasing flash ...\r\n"},
        ErrorCase{"RouterEmptyMessage", Bytes({ERROR, ROUTER, Z}), TFTP_ERROR_ROUTER_MESSAGE, ""},
        ErrorCase{"RouterMessageUpToItsFirstNul", Bytes({ERROR, ROUTER, "one", Z, "two", Z}),
                  TFTP_ERROR_ROUTER_MESSAGE, "one"},
        ErrorCase{"RouterLastByteNotNul", Bytes({ERROR, ROUTER, "cut"}), TFTP_ERROR_LINE,
                  "Return error 0xFFFF"},
        ErrorCase{"RouterNulInsideButNotLast", Bytes({ERROR, ROUTER, "one", Z, "two"}),
                  TFTP_ERROR_LINE, "Return error 0xFFFF"},
        ErrorCase{"RouterFillingTheBuffer", Bytes({ERROR, ROUTER, g_longMessage, Z}),
                  TFTP_ERROR_ROUTER_MESSAGE, g_longMessage},
        // Its last byte never arrived, so it is not known to end in its NUL.
        ErrorCase{"RouterLongerThanTheBuffer", Bytes({ERROR, ROUTER, std::string(2000, 'r'), Z}),
                  TFTP_ERROR_LINE, "Return error 0xFFFF"},
        ErrorCase{"Code8HeaderOnly", Bytes({ERROR, CODE_8}), TFTP_ERROR_LINE, "Return error (8)"},
        ErrorCase{"Code8WithMessage", Bytes({ERROR, CODE_8, "disk", Z}), TFTP_ERROR_LINE,
                  "Return error 'disk' (8)"},
        ErrorCase{"Code8MessageWithoutNul", Bytes({ERROR, CODE_8, "disk"}), TFTP_ERROR_LINE,
                  "Return error 'disk' (8)"},
        ErrorCase{"Code8FillingTheBufferWithoutNul", Bytes({ERROR, CODE_8, g_fullMessage}),
                  TFTP_ERROR_LINE, "Return error '" + g_fullMessage + "' (8)"},
        ErrorCase{"Code8LongerThanTheBuffer", Bytes({ERROR, CODE_8, std::string(3000, 'm')}),
                  TFTP_ERROR_LINE, "Return error '" + g_fullMessage + "' (8)"},
        ErrorCase{"Code0Ready", Bytes({ERROR, Code(0), "Ready", Z}), TFTP_ERROR_LINE,
                  "Return error 'Ready' (0)"},
        ErrorCase{"Code65534HeaderOnly", Bytes({ERROR, Code(65534)}), TFTP_ERROR_LINE,
                  "Return error (65534)"},
        ErrorCase{"MessageWithPercentSigns", Bytes({ERROR, Code(9), "%s%n%d", Z}), TFTP_ERROR_LINE,
                  "Return error '%s%n%d' (9)"},
        ErrorCase{"TwoBytes", Bytes({ERROR}), TFTP_ERROR_LINE, "Return error '' (0)"},
        ErrorCase{"ThreeBytes", Bytes({ERROR, "\xFF"sv}), TFTP_ERROR_LINE,
                  "Return error '' (65280)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
