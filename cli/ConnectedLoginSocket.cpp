/*
 * CConnectedLoginSocket holds one prepared outcome, a connected socket or a socket error, that its
 * next Connect consumes instead of connecting; with neither, it connects as CLoginSocket does.
 * CLoginConnector makes that connection without blocking and tells its listener the outcome, at
 * once for an immediate result and through OnConnect otherwise.
 */
#include "cli/ConnectedLoginSocket.h"

#include <unistd.h>

#include <cstdint>
#include <utility>

CConnectedLoginSocket::~CConnectedLoginSocket() {
    if (m_hPrepared != INVALID_SOCKET)
        ::close(m_hPrepared);
}

// Only one prepared socket is held: one not yet taken is closed when replaced.
void CConnectedLoginSocket::PrepareConnection(SOCKET hConnected) {
    if (m_hPrepared != INVALID_SOCKET)
        ::close(m_hPrepared);
    m_hPrepared = hConnected;
    m_nPreparedError = 0;
}

void CConnectedLoginSocket::PrepareFailure(int nError) {
    PrepareConnection(INVALID_SOCKET);
    m_nPreparedError = nError;
}

BOOL CConnectedLoginSocket::Connect(const sockaddr* lpSockAddr, int nSockAddrLen) {
    if (m_hPrepared == INVALID_SOCKET && m_nPreparedError == 0)
        return CLoginSocket::Connect(lpSockAddr, nSockAddrLen);
    if (m_hPrepared == INVALID_SOCKET) {
        // The error is consumed, so a later Connect without preparation connects normally.
        WSASetLastError(std::exchange(m_nPreparedError, 0));
        return FALSE;
    }
    // The socket the login made for itself gives way to the one already connected.
    Close();
    const SOCKET hConnected = std::exchange(m_hPrepared, INVALID_SOCKET);
    // A socket that cannot be attached has no owner and is closed here, the error kept across the
    // close.
    if (!Attach(hConnected)) {
        const int nError = WSAGetLastError();
        ::close(hConnected);
        WSASetLastError(nError);
        return FALSE;
    }
    return TRUE;
}

void CLoginConnector::BeginConnect(DWORD ip, UINT nPort) {
    if (m_hSocket == INVALID_SOCKET && !Create(0, SOCK_STREAM)) {
        m_listener.OnConnected(*this, WSAGetLastError());
        return;
    }
    sockaddr_in router{};
    router.sin_family = AF_INET;
    router.sin_addr.s_addr = htonl(ip);
    router.sin_port = htons(static_cast<std::uint16_t>(nPort));
    if (CAsyncSocket::Connect(reinterpret_cast<const sockaddr*>(&router), sizeof router)) {
        m_listener.OnConnected(*this, 0);
        return;
    }
    // WSAEWOULDBLOCK means the connect is under way and OnConnect will tell its outcome.
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        m_listener.OnConnected(*this, WSAGetLastError());
}

void CLoginConnector::Abandon() {
    if (m_hSocket == INVALID_SOCKET)
        return;
    // Without this the kernel would go on and connect behind our back.
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    ::connect(m_hSocket, &unspecified, sizeof unspecified);
    Close();
}

void CLoginConnector::OnConnect(int nErrorCode) {
    m_listener.OnConnected(*this, nErrorCode);
}
