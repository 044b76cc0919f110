#pragma once
// Words for the operator that the window's status line and the command line both use: an
// address, a number, a socket error, a span of time.
#include "platform/CString.h"
#include "platform/WinTypes.h"

// dwAddress in host byte order: "192.168.1.1".
CString DottedAddress(DWORD dwAddress);
// "1,720,313".
CString GroupedNumber(ULONGLONG nValue);
// A socket error code in words: "refused, nothing listens on port 23".
CString SocketErrorWords(int nCode);
// "11.0 s", "2 min 05 s".
CString DurationWords(ULONGLONG nMilliseconds);
