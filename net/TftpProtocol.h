#pragma once
// What goes over the wire to the router's TFTP server: opcodes, names and sizes.
#include "platform/WinTypes.h"

inline constexpr WORD TFTP_RRQ = 1;
inline constexpr WORD TFTP_WRQ = 2;
inline constexpr WORD TFTP_DATA = 3;
inline constexpr WORD TFTP_ACK = 4;
inline constexpr WORD TFTP_ERROR = 5;
inline constexpr WORD TFTP_OACK = 6;

inline constexpr WORD TFTP_SERVER_PORT = 69;
inline constexpr const char* TFTP_FILE_NAME = "TROUTER.BIN";
inline constexpr const char* TFTP_MODE = "octet";
inline constexpr const char* TFTP_OPTION_BLKSIZE = "blksize";
inline constexpr const char* TFTP_OPTION_TIMEOUT = "timeout";
inline constexpr int TFTP_REQUESTED_BLKSIZE = 4096;
inline constexpr int TFTP_REQUESTED_TIMEOUT = 10;

// Error code by which the router identifies itself and sends messages for the log.
inline constexpr WORD TFTP_CODE_ROUTER_MESSAGE = 0xFFFF;
// Error code of the "Ready" answer to a host that took the probe for a transfer.
inline constexpr WORD TFTP_CODE_READY = 0;
inline constexpr const char* TFTP_READY_TEXT = "Ready";

inline constexpr int TFTP_HEADER_SIZE = 4;
inline constexpr int TFTP_RECEIVE_BUFFER_SIZE = 1024;
