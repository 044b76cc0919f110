#pragma once
// Builders of the packets this program sends. Each writes the whole datagram at packet, which
// must hold it, and returns its length.
#include "platform/WinTypes.h"

inline constexpr int TFTP_PROBE_LENGTH = 20;
inline constexpr int TFTP_READY_LENGTH = 10;
// Longest write request: both option values at eleven characters.
inline constexpr int TFTP_WRQ_MAX_LENGTH = 60;

// The read request of "TROUTER.BIN" that routers answer with an error identifying them.
int BuildProbe(BYTE* packet);
// The write request of "TROUTER.BIN" asking for the given block size and timeout (seconds).
// Its text begins where a DATA packet's block number stands, so a DATA buffer holds it.
int BuildWriteRequest(BYTE* packet, int blockSize, int timeout);
// Opcode and block number; the caller places the block's bytes right after them.
int BuildDataHeader(BYTE* packet, WORD block);
// An ERROR packet: opcode, code and the text with its NUL.
int BuildError(BYTE* packet, WORD code, const char* text);
int BuildReady(BYTE* packet);
