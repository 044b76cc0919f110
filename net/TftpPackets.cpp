#include "net/TftpPackets.h"

#include "net/TftpProtocol.h"
#include "net/TftpText.h"

namespace {

// Byte by byte in network order: the field need not be aligned.
void PutWord(BYTE* at, WORD value) {
    at[0] = static_cast<BYTE>(value >> 8);
    at[1] = static_cast<BYTE>(value & 0xFF);
}

// Text fields follow the 2-byte opcode; a datagram is the text's end offset plus 2.
int BuildRequest(BYTE* packet, WORD opcode) {
    PutWord(packet, opcode);
    BYTE* const area = packet + 2;
    const int offset = AppendString(area, 0, TFTP_FILE_NAME);
    return AppendString(area, offset, TFTP_MODE);
}

} // namespace

int BuildProbe(BYTE* packet) {
    return BuildRequest(packet, TFTP_RRQ) + 2;
}

int BuildWriteRequest(BYTE* packet, int blockSize, int timeout) {
    BYTE* const area = packet + 2;
    int offset = BuildRequest(packet, TFTP_WRQ);
    offset = AppendOption(area, offset, TFTP_OPTION_BLKSIZE, blockSize);
    offset = AppendOption(area, offset, TFTP_OPTION_TIMEOUT, timeout);
    return offset + 2;
}

int BuildDataHeader(BYTE* packet, WORD block) {
    PutWord(packet, TFTP_DATA);
    PutWord(packet + 2, block);
    return TFTP_HEADER_SIZE;
}

int BuildError(BYTE* packet, WORD code, const char* text) {
    PutWord(packet, TFTP_ERROR);
    PutWord(packet + 2, code);
    return TFTP_HEADER_SIZE + AppendString(packet + TFTP_HEADER_SIZE, 0, text);
}

int BuildReady(BYTE* packet) {
    return BuildError(packet, TFTP_CODE_READY, TFTP_READY_TEXT);
}
