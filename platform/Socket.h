#pragma once
// A stream socket whose calls block, as the login expects: while one waits, windows repaint
// but input, timer expiries and socket notifications wait until it returns.
#include "platform/AsyncSocket.h"

class CSocket : public CAsyncSocket {
public:
    // How long Connect waits for an answer before it gives up with WSAETIMEDOUT.
    static constexpr int CONNECT_TIMEOUT_MS = 21000;

    // Non-zero once connected; 0 on failure with WSAGetLastError: WSAECONNREFUSED,
    // WSAETIMEDOUT after CONNECT_TIMEOUT_MS, WSAENETUNREACH, ... The socket stays open.
    BOOL Connect(const sockaddr* lpSockAddr, int nSockAddrLen) override;

    // All nBufLen bytes, waiting for room as needed: nBufLen, or SOCKET_ERROR.
    int Send(const void* lpBuf, int nBufLen, int nFlags = 0) override;

    // Waits for data: the bytes read (at most nBufLen), 0 once the peer has closed, or
    // SOCKET_ERROR.
    int Receive(void* lpBuf, int nBufLen, int nFlags = 0) override;
};
