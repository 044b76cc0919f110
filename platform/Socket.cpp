/*
 * Makes CSocket's connect, send and receive block on the underlying descriptor. Each call retries,
 * or waits with WaitForSocket, until it can finish. Failures are reported as Winsock codes through
 * WSASetLastError.
 */
#include "platform/Socket.h"

#include "platform/BlockingWait.h"

#include <cerrno>
#include <poll.h>

namespace {

BOOL FailWith(int error) {
    WSASetLastError(error);
    return FALSE;
}

// Reads SO_ERROR, the outcome of an asynchronous connect. If getsockopt itself fails, its errno is
// returned instead.
int PendingError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

BOOL CSocket::Connect(const sockaddr* lpSockAddr, int nSockAddrLen) {
    if (m_hSocket == INVALID_SOCKET)
        return FailWith(WSAENOTSOCK);
    if (lpSockAddr == nullptr || nSockAddrLen <= 0)
        return FailWith(WSAEFAULT);
    if (::connect(m_hSocket, lpSockAddr, static_cast<socklen_t>(nSockAddrLen)) != 0) {
        if (errno != EINPROGRESS)
            return FailWith(WSAErrorFromErrno(errno));
        // EINPROGRESS means the connect is under way. Writability within CONNECT_TIMEOUT_MS ends
        // it, with success or with an error left in SO_ERROR.
        const int ready = WaitForSocket(m_hSocket, POLLOUT, CONNECT_TIMEOUT_MS);
        if (ready < 0)
            return FailWith(WSAErrorFromErrno(errno));
        if (ready == 0) {
            // Abandon the attempt, or the kernel would go on and connect behind our back.
            sockaddr unspecified{};
            unspecified.sa_family = AF_UNSPEC;
            ::connect(m_hSocket, &unspecified, sizeof unspecified);
            return FailWith(WSAETIMEDOUT);
        }
        if (const int error = PendingError(m_hSocket); error != 0)
            return FailWith(WSAErrorFromErrno(error));
    }
    NoteConnected();
    return TRUE;
}

int CSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
    if (m_hSocket == INVALID_SOCKET)
        return FailWith(WSAENOTSOCK), SOCKET_ERROR;
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0))
        return FailWith(WSAEFAULT), SOCKET_ERROR;
    const char* next = static_cast<const char*>(lpBuf);
    int left = nBufLen;
    while (left > 0) {
        const ssize_t sent =
            send(m_hSocket, next, static_cast<size_t>(left), nFlags | MSG_NOSIGNAL);
        if (sent > 0) {
            // A partial send moves on: with 1000 bytes and 600 sent, 400 go in the next pass.
            next += sent;
            left -= static_cast<int>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN)
            return FailWith(WSAErrorFromErrno(errno)), SOCKET_ERROR;
        // Full send buffer: an error or hang-up shows in the next send.
        if (WaitForSocket(m_hSocket, POLLOUT, -1) < 0)
            return FailWith(WSAErrorFromErrno(errno)), SOCKET_ERROR;
    }
    return nBufLen;
}

int CSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    if (m_hSocket == INVALID_SOCKET)
        return FailWith(WSAENOTSOCK), SOCKET_ERROR;
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0))
        return FailWith(WSAEFAULT), SOCKET_ERROR;
    NoteRead();
    for (;;) {
        const ssize_t received = recv(m_hSocket, lpBuf, static_cast<size_t>(nBufLen), nFlags);
        // 0 is the peer's orderly close and is passed through.
        if (received >= 0)
            return static_cast<int>(received);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return FailWith(WSAErrorFromErrno(errno)), SOCKET_ERROR;
        // On EAGAIN there is no data yet, so this waits without a timeout until the socket is
        // readable, then reads again.
        if (WaitForSocket(m_hSocket, POLLIN, -1) < 0)
            return FailWith(WSAErrorFromErrno(errno)), SOCKET_ERROR;
    }
}
