// Fixed-offset fields of received datagrams, whatever their length.
#include "ReceivedDatagram.h"

#include <gtest/gtest.h>

namespace {

// The opcode 0x0004 and block 0x01A4 = 1 * 256 + 164 = 420 are read big-endian from the first four
// bytes. The 14 trailing bytes count in the length, 4 + 14 = 18, and leave the header fields
// alone.
TEST(TftpDatagram, AckBlockAndOpcodeInNetworkOrder) {
    const CReceivedDatagram ack(Bytes({"\x00\x04\x01\xA4"sv, "trailing bytes"sv}));
    const CTftpDatagram datagram = ack.WithLength();
    EXPECT_EQ(datagram.GetOpcode(), TFTP_ACK);
    EXPECT_EQ(datagram.GetBlock(), 420);
    EXPECT_EQ(datagram.GetLength(), 18);
    EXPECT_EQ(datagram.IsTruncated(), FALSE);
}

// One short datagram and the header words expected from it; word2 is what GetBlock must return.
struct ShortCase {
    const char* name;
    std::string bytes;
    WORD opcode;
    WORD word2;
};

// Lets gtest show a failing case by its label instead of its raw bytes.
void PrintTo(const ShortCase& c, std::ostream* os) {
    *os << c.name;
}

class TftpShortDatagram : public testing::TestWithParam<ShortCase> {};

// The buffer past the datagram holds leftovers, which must read as 0.
TEST_P(TftpShortDatagram, MissingBytesReadAsZero) {
    const CReceivedDatagram received(GetParam().bytes);
    const CTftpDatagram datagram = received.WithLength();
    EXPECT_EQ(datagram.GetOpcode(), GetParam().opcode);
    EXPECT_EQ(datagram.GetBlock(), GetParam().word2);
    EXPECT_EQ(datagram.GetErrorMessage(), "");
}

// Each missing byte counts as zero in its big-endian word. OneByte's lone 0x01 becomes the
// opcode's high byte, giving 0x0100, and ThreeBytes gives block 0x0100 the same way.
INSTANTIATE_TEST_SUITE_P(
    Lengths, TftpShortDatagram,
    testing::Values(ShortCase{"Empty", "", 0, 0}, ShortCase{"OneByte", "\x01", 0x0100, 0},
                    ShortCase{"OpcodeOnly", Bytes({"\x00\x04"sv}), 4, 0},
                    ShortCase{"ThreeBytes", Bytes({"\x00\x04\x01"sv}), 4, 0x0100},
                    ShortCase{"Header", Bytes({"\x00\x05\xFF\xFF"sv}), 5, 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// A receive that returned 0 or -1 must hide the buffer's old bytes, so length, opcode and error
// code all read 0.
TEST(TftpDatagram, FailedReceiveReadsAsNothing) {
    const CReceivedDatagram leftovers(Bytes({"\x00\x05\xFF\xFFold\0"sv}));
    for (int received : {0, -1}) {
        const CTftpDatagram datagram(leftovers.m_buffer, received);
        EXPECT_EQ(datagram.GetLength(), 0);
        EXPECT_EQ(datagram.GetOpcode(), 0);
        EXPECT_EQ(datagram.GetErrorCode(), 0);
    }
}

TEST(TftpDatagram, LongerThanTheBufferIsReadAsItsFirstBytes) {
    const CReceivedDatagram huge(Bytes({"\x00\x05\x00\x08"sv, std::string(3000, 'm')}));
    for (const CTftpDatagram& datagram : {huge.WithLength(), huge.WithFlag()}) {
        EXPECT_EQ(datagram.IsTruncated(), TRUE);
        EXPECT_EQ(datagram.GetLength(), TFTP_RECEIVE_BUFFER_SIZE);
        EXPECT_EQ(datagram.GetErrorCode(), 8);
        // The length is capped at the buffer size, and the message starts after the 4-byte header.
        // It therefore holds the buffer size minus 4 of the 3000 bytes sent.
        EXPECT_EQ(datagram.GetErrorMessage(), std::string(TFTP_RECEIVE_BUFFER_SIZE - 4, 'm'));
        // Offsets at or past the capped length read as 0 or as empty text.
        EXPECT_EQ(datagram.GetByte(TFTP_RECEIVE_BUFFER_SIZE), 0);
        EXPECT_EQ(datagram.GetText(TFTP_RECEIVE_BUFFER_SIZE), "");
    }
}

// The offsets are opcode 0 to 1, 'a' 2, 'b' 3, NUL 4, 'c' 5, 'd' 6, and the length is 7. Text from
// 5 runs to the datagram's end without a NUL, while offsets 4, 7 and -1 give empty text.
TEST(TftpDatagram, TextEndsAtItsNulOrTheDatagramsEnd) {
    const CReceivedDatagram received(Bytes({"\x00\x06"sv, "ab\0cd"sv}));
    const CTftpDatagram datagram = received.WithLength();
    EXPECT_EQ(datagram.GetText(2), "ab");
    EXPECT_EQ(datagram.GetText(5), "cd");
    EXPECT_EQ(datagram.GetText(4), "");
    EXPECT_EQ(datagram.GetText(7), "");
    EXPECT_EQ(datagram.GetText(-1), "");
}

} // namespace
