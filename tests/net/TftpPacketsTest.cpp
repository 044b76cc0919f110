// The packets this program sends, byte for byte.
#include "net/TftpPackets.h"
#include "net/TftpProtocol.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

using ByteList = std::vector<BYTE>;

// Copies the first length bytes the builder wrote, to compare them with the expected list.
ByteList Sent(const BYTE* packet, int length) {
    return ByteList(packet, packet + length);
}

// The bytes that follow the opcode in both the probe and the write request.
const ByteList g_fileNameAndMode = {0x54, 0x52, 0x4F, 0x55, 0x54, 0x45, 0x52, 0x2E, 0x42,
                                    0x49, 0x4E, 0x00, 0x6F, 0x63, 0x74, 0x65, 0x74, 0x00};

ByteList Concat(std::initializer_list<ByteList> parts) {
    ByteList all;
    for (const ByteList& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(TftpPackets, Probe) {
    BYTE packet[64];
    // The 0xEE fill marks every byte the builder did not write; the probe must be a two-byte
    // opcode followed by the shared bytes.
    std::memset(packet, 0xEE, sizeof packet);
    const int length = BuildProbe(packet);
    EXPECT_EQ(length, TFTP_PROBE_LENGTH);
    EXPECT_EQ(Sent(packet, length), Concat({{0x00, 0x01}, g_fileNameAndMode}));
}

TEST(TftpPackets, WriteRequestInTheUploadBuffer) {
    // The upload's one packet buffer: the request's text runs over the block number's place.
    struct {
        WORD opcode;
        WORD block;
        BYTE data[4108];
    } packet;
    std::memset(&packet, 0xEE, sizeof packet);
    BYTE* const bytes = reinterpret_cast<BYTE*>(&packet);

    const int length = BuildWriteRequest(bytes, TFTP_REQUESTED_BLKSIZE, TFTP_REQUESTED_TIMEOUT);
    // 44 = 2 opcode + 18 shared + 8 + 5 + 8 + 3 bytes for the two option names and values, each
    // ended by a NUL. The 0xEE after them shows nothing is written beyond the returned length.
    EXPECT_EQ(length, 44);
    const ByteList expected = Concat({{0x00, 0x02},
                                      g_fileNameAndMode,
                                      {0x62, 0x6C, 0x6B, 0x73, 0x69, 0x7A, 0x65, 0x00},
                                      {0x34, 0x30, 0x39, 0x36, 0x00},
                                      {0x74, 0x69, 0x6D, 0x65, 0x6F, 0x75, 0x74, 0x00},
                                      {0x31, 0x30, 0x00}});
    EXPECT_EQ(Sent(bytes, length), expected);
    EXPECT_EQ(bytes[length], 0xEE);
}

TEST(TftpPackets, LongestWriteRequestFitsItsStatedBound) {
    BYTE packet[TFTP_WRQ_MAX_LENGTH + 1];
    packet[TFTP_WRQ_MAX_LENGTH] = 0xEE;
    // INT_MIN has the longest decimal text of any int, so both options at INT_MIN give the longest
    // request. It must be exactly TFTP_WRQ_MAX_LENGTH and leave the guard byte untouched.
    EXPECT_EQ(BuildWriteRequest(packet, INT_MIN, INT_MIN), TFTP_WRQ_MAX_LENGTH);
    EXPECT_EQ(packet[TFTP_WRQ_MAX_LENGTH], 0xEE);
}

TEST(TftpPackets, DataHeader) {
    BYTE packet[8];
    std::memset(packet, 0xEE, sizeof packet);
    // Block 420 is written big-endian as 0x01, 0xA4 after the opcode, and the fifth byte is left
    // alone; 0xFFFF checks that the high byte is not lost.
    EXPECT_EQ(BuildDataHeader(packet, 420), TFTP_HEADER_SIZE);
    EXPECT_EQ(Sent(packet, 5), (ByteList{0x00, 0x03, 0x01, 0xA4, 0xEE}));
    BuildDataHeader(packet, 0xFFFF);
    EXPECT_EQ(Sent(packet, 4), (ByteList{0x00, 0x03, 0xFF, 0xFF}));
}

TEST(TftpPackets, Ready) {
    BYTE packet[16];
    std::memset(packet, 0xEE, sizeof packet);
    const int length = BuildReady(packet);
    EXPECT_EQ(length, TFTP_READY_LENGTH);
    EXPECT_EQ(Sent(packet, length),
              (ByteList{0x00, 0x05, 0x00, 0x00, 0x52, 0x65, 0x61, 0x64, 0x79, 0x00}));
}

TEST(TftpPackets, ErrorWithCodeAndText) {
    BYTE packet[16];
    std::memset(packet, 0xEE, sizeof packet);
    // Length 7 = 2 opcode + 2 code + 2 text bytes + NUL, and the byte after the NUL stays 0xEE.
    const int length = BuildError(packet, 8, "No");
    EXPECT_EQ(length, 7);
    EXPECT_EQ(Sent(packet, length + 1), (ByteList{0x00, 0x05, 0x00, 0x08, 'N', 'o', 0x00, 0xEE}));
}

} // namespace
