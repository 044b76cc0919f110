/*
 * Gives a POSIX IPv4 socket a Winsock-style face: each failure stores a WSA error code and returns
 * SOCKET_ERROR or FALSE. The descriptor is non-blocking. A SocketNotifier owned by the object is
 * opened by Create or Attach and closed by Close or Detach, and the calls here tell it of reads,
 * pending connects and sends that would block. Every other call needs Create or Attach first;
 * until then they fail with WSAENOTSOCK.
 */
#include "platform/AsyncSocket.h"

#include "platform/SocketNotifier.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Maps the current errno to its WSA code before storing it, so callers see Winsock errors only.
int FailWithErrno() {
    WSASetLastError(WSAErrorFromErrno(errno));
    return SOCKET_ERROR;
}

// BOOL-returning callers write Fail(code), FALSE: the comma keeps the stored error and returns
// FALSE instead of SOCKET_ERROR.
int Fail(int error) {
    WSASetLastError(error);
    return SOCKET_ERROR;
}

} // namespace

// The notifier gets this object as its event target, so its events reach the overrides of the
// derived socket.
CAsyncSocket::CAsyncSocket()
    : m_notifier(std::make_unique<SocketNotifier>(static_cast<ISocketEvents&>(*this))) {}

CAsyncSocket::~CAsyncSocket() {
    CAsyncSocket::Close();
}

BOOL CAsyncSocket::Create(UINT nSocketPort, int nSocketType, long lEvent,
                          LPCTSTR lpszSocketAddress) {
    // An open socket is refused rather than replaced, which would leak its descriptor.
    if (m_hSocket != INVALID_SOCKET)
        return Fail(WSAEINVAL), FALSE;
    if (!SocketNotifier::Available())
        return Fail(WSANOTINITIALISED), FALSE;
    if (nSocketType != SOCK_DGRAM && nSocketType != SOCK_STREAM)
        return Fail(WSAESOCKTNOSUPPORT), FALSE;
    // Port 0 asks the system for any free port.
    if (nSocketPort > 65535)
        return Fail(WSAEINVAL), FALSE;

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(nSocketPort));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // With no address the socket binds to all interfaces; otherwise the text must be a dotted IPv4
    // address.
    if (lpszSocketAddress != nullptr && inet_pton(AF_INET, lpszSocketAddress, &local.sin_addr) != 1)
        return Fail(WSAEINVAL), FALSE;

    // SOCK_CLOEXEC keeps the descriptor out of any program this process executes.
    const int fd = socket(AF_INET, nSocketType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FailWithErrno(), FALSE;
    if (nSocketType == SOCK_DGRAM) {
        // Room for a burst that arrives while the UI thread is busy; the system caps the size
        // at what it allows, and a smaller buffer only means earlier loss.
        const int receiveBuffer = kDatagramReceiveBuffer;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    // The error is taken from errno before close, which could change it.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        FailWithErrno();
        ::close(fd);
        return FALSE;
    }
    // The descriptor is kept only after bind succeeds, so a failed Create leaves the object free
    // for another Create.
    m_hSocket = fd;
    m_notifier->Open(fd, nSocketType == SOCK_STREAM, lEvent);
    return TRUE;
}

void CAsyncSocket::Close() {
    if (m_hSocket == INVALID_SOCKET)
        return;
    m_notifier->Close();
    ::close(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}

BOOL CAsyncSocket::Attach(SOCKET hSocket, long lEvent) {
    if (m_hSocket != INVALID_SOCKET)
        return Fail(WSAEINVAL), FALSE;
    if (!SocketNotifier::Available())
        return Fail(WSANOTINITIALISED), FALSE;
    int type = 0;
    socklen_t length = sizeof type;
    // SO_TYPE both checks that the handle is a socket and gives its type.
    if (hSocket == INVALID_SOCKET || getsockopt(hSocket, SOL_SOCKET, SO_TYPE, &type, &length) != 0)
        return Fail(WSAENOTSOCK), FALSE;
    if (type != SOCK_DGRAM && type != SOCK_STREAM)
        return Fail(WSAESOCKTNOSUPPORT), FALSE;
    m_hSocket = hSocket;
    m_notifier->Open(hSocket, type == SOCK_STREAM, lEvent);
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    // A stream that already has a peer is marked connected at once, as no connect completion will
    // come for it.
    if (type == SOCK_STREAM &&
        getpeername(hSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
        NoteConnected();
    return TRUE;
}

// The notifier stops, but the descriptor stays open: the caller now owns it.
SOCKET CAsyncSocket::Detach() {
    const SOCKET hSocket = m_hSocket;
    if (hSocket != INVALID_SOCKET)
        m_notifier->Close();
    m_hSocket = INVALID_SOCKET;
    return hSocket;
}

BOOL CAsyncSocket::Connect(const sockaddr* lpSockAddr, int nSockAddrLen) {
    if (m_hSocket == INVALID_SOCKET)
        return Fail(WSAENOTSOCK), FALSE;
    if (lpSockAddr == nullptr || nSockAddrLen <= 0)
        return Fail(WSAEFAULT), FALSE;
    // A non-blocking connect either succeeds at once or reports EINPROGRESS; then the notifier
    // watches for its completion and the caller gets WSAEWOULDBLOCK, as with Winsock.
    if (::connect(m_hSocket, lpSockAddr, static_cast<socklen_t>(nSockAddrLen)) == 0) {
        NoteConnected();
        return TRUE;
    }
    if (errno != EINPROGRESS)
        return FailWithErrno(), FALSE;
    m_notifier->ConnectPending();
    return Fail(WSAEWOULDBLOCK), FALSE;
}

int CAsyncSocket::SendTo(const void* lpBuf, int nBufLen, const sockaddr* lpSockAddr,
                         int nSockAddrLen, int nFlags) {
    if (m_hSocket == INVALID_SOCKET)
        return Fail(WSAENOTSOCK);
    // A null buffer is allowed only with length 0.
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0) || lpSockAddr == nullptr ||
        nSockAddrLen <= 0)
        return Fail(WSAEFAULT);
    const ssize_t sent =
        sendto(m_hSocket, lpBuf, static_cast<size_t>(nBufLen), nFlags | MSG_NOSIGNAL, lpSockAddr,
               static_cast<socklen_t>(nSockAddrLen));
    if (sent < 0) {
        // The notifier is told so that it can signal when sending is possible again.
        if (errno == EAGAIN)
            m_notifier->SendWouldBlock();
        return FailWithErrno();
    }
    return static_cast<int>(sent);
}

int CAsyncSocket::SendToVia(const void* lpBuf, int nBufLen, const sockaddr* lpSockAddr,
                            int nSockAddrLen, UINT nInterfaceIndex) {
    if (m_hSocket == INVALID_SOCKET)
        return Fail(WSAENOTSOCK);
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0) || lpSockAddr == nullptr ||
        nSockAddrLen <= 0)
        return Fail(WSAEFAULT);
    iovec part{const_cast<void*>(lpBuf), static_cast<size_t>(nBufLen)};
    // Aligned as cmsghdr so that CMSG_FIRSTHDR returns a header that can be written in place.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr*>(lpSockAddr);
    message.msg_namelen = static_cast<socklen_t>(nSockAddrLen);
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // Only the interface index is set; the zero source address lets the system choose one on that
    // interface.
    info.ipi_ifindex = static_cast<int>(nInterfaceIndex);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    const ssize_t sent = sendmsg(m_hSocket, &message, MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno == EAGAIN)
            m_notifier->SendWouldBlock();
        return FailWithErrno();
    }
    return static_cast<int>(sent);
}

int CAsyncSocket::ReceiveFrom(void* lpBuf, int nBufLen, sockaddr* lpSockAddr, int* lpSockAddrLen,
                              int nFlags) {
    if (m_hSocket == INVALID_SOCKET)
        return Fail(WSAENOTSOCK);
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0) ||
        (lpSockAddr != nullptr && (lpSockAddrLen == nullptr || *lpSockAddrLen < 0)))
        return Fail(WSAEFAULT);
    // The notifier learns of the read before it happens, even if the read then fails.
    NoteRead();

    iovec part{lpBuf, static_cast<size_t>(nBufLen)};
    msghdr message{};
    message.msg_name = lpSockAddr;
    message.msg_namelen = lpSockAddr != nullptr ? static_cast<socklen_t>(*lpSockAddrLen) : 0;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t received = recvmsg(m_hSocket, &message, nFlags);
    if (received < 0)
        return FailWithErrno();
    if (lpSockAddr != nullptr)
        *lpSockAddrLen = static_cast<int>(message.msg_namelen);
    // The last error is set on success as well: WSAEMSGSIZE when the datagram was longer than the
    // buffer, else 0. For example, 1100 bytes into a 1024-byte buffer return 1024 with
    // WSAEMSGSIZE.
    WSASetLastError((message.msg_flags & MSG_TRUNC) != 0 ? WSAEMSGSIZE : 0);
    return static_cast<int>(received);
}

int CAsyncSocket::Send(const void* lpBuf, int nBufLen, int nFlags) {
    if (m_hSocket == INVALID_SOCKET)
        return Fail(WSAENOTSOCK);
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0))
        return Fail(WSAEFAULT);
    const ssize_t sent =
        send(m_hSocket, lpBuf, static_cast<size_t>(nBufLen), nFlags | MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno == EAGAIN)
            m_notifier->SendWouldBlock();
        return FailWithErrno();
    }
    return static_cast<int>(sent);
}

int CAsyncSocket::Receive(void* lpBuf, int nBufLen, int nFlags) {
    if (m_hSocket == INVALID_SOCKET)
        return Fail(WSAENOTSOCK);
    if (nBufLen < 0 || (lpBuf == nullptr && nBufLen > 0))
        return Fail(WSAEFAULT);
    NoteRead();
    const ssize_t received = recv(m_hSocket, lpBuf, static_cast<size_t>(nBufLen), nFlags);
    if (received < 0)
        return FailWithErrno();
    return static_cast<int>(received);
}

BOOL CAsyncSocket::SetSockOpt(int nOptionName, const void* lpOptionValue, int nOptionLen,
                              int nLevel) {
    // Arguments are reordered from name, value, length, level to the level-first order of the
    // member below.
    return setsockopt(nLevel, nOptionName, lpOptionValue, nOptionLen) == SOCKET_ERROR ? FALSE
                                                                                      : TRUE;
}

// Returns 0 or SOCKET_ERROR like Winsock; the call inside is qualified with :: to reach the system
// function, not this member.
int CAsyncSocket::setsockopt(int level, int optname, const void* optval, int optlen) {
    if (m_hSocket == INVALID_SOCKET)
        return Fail(WSAENOTSOCK);
    if (optlen < 0)
        return Fail(WSAEFAULT);
    if (::setsockopt(m_hSocket, level, optname, optval, static_cast<socklen_t>(optlen)) != 0)
        return FailWithErrno();
    return 0;
}

BOOL CAsyncSocket::BindToInterface(const std::string& strName) {
    // The name is passed without its NUL; Linux usually allows SO_BINDTODEVICE only to a
    // privileged process.
    return setsockopt(SOL_SOCKET, SO_BINDTODEVICE, strName.c_str(),
                      static_cast<int>(strName.size())) == SOCKET_ERROR
               ? FALSE
               : TRUE;
}

void CAsyncSocket::NoteRead() {
    m_notifier->ReadCalled();
}

void CAsyncSocket::NoteConnected() {
    m_notifier->Connected();
}
