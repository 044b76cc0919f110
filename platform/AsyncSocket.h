#pragma once
// A non-blocking IPv4 socket whose readiness arrives as notifications on the UI thread.
//
// Delivery rules:
// - No notification of a socket is delivered while one of its handlers runs, even if the
//   handler opens a nested event loop; what arrives meanwhile is delivered right after the
//   handler returns.
// - After OnReceive returns with data still waiting, OnReceive is signalled again (on the
//   event loop's next pass, never from inside the handler) if the handler read something. A handler
//   that read nothing leaves the data queued and is not signalled again until something reads from
//   the socket, so a handler that ignores its notification cannot make the loop spin.
// - A stream socket whose peer has closed (or reset) the connection reports OnClose once,
//   never OnReceive, and then stays silent.
// - While a blocking call of the layer waits (CSocket), notifications are held and delivered
//   after it returns.
#include "platform/HostAddresses.h"
#include "platform/SocketEvents.h"
#include "platform/WinSock.h"

#include <memory>
#include <string>

class CAsyncSocket : private ISocketEvents {
public:
    // The receive buffer that a datagram socket asks for when it is created.
    static constexpr int kDatagramReceiveBuffer = 4 << 20;

    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // A datagram (SOCK_DGRAM) or TCP (SOCK_STREAM) socket bound to nSocketPort (0: any free
    // port) on lpszSocketAddress (dotted IPv4; null: all local addresses), notifying the events
    // of lEvent. Non-zero on success; 0 with the code in GetLastError otherwise.
    BOOL Create(UINT nSocketPort = 0, int nSocketType = SOCK_STREAM,
                long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                LPCTSTR lpszSocketAddress = nullptr);

    // Closes the socket if it is open; no notification of it is delivered afterwards.
    virtual void Close();

    // Takes over a system socket (non-blocking, IPv4; a stream socket connected or not),
    // notifying the events of lEvent; the object must hold none. Non-zero on success.
    BOOL Attach(SOCKET hSocket,
                long lEvent = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE);
    // Gives the system socket up without closing it; no notification of it is delivered
    // afterwards. INVALID_SOCKET when none was held.
    SOCKET Detach();

    // Starts connecting without waiting: non-zero if connected at once, else 0 with
    // WSAEWOULDBLOCK while OnConnect will tell the outcome, or 0 with the failure's code.
    virtual BOOL Connect(const sockaddr* lpSockAddr, int nSockAddrLen);

    // One datagram to lpSockAddr: the bytes sent, or SOCKET_ERROR.
    int SendTo(const void* lpBuf, int nBufLen, const sockaddr* lpSockAddr, int nSockAddrLen,
               int nFlags = 0);

    // The same, leaving by the interface of that index (IP_PKTINFO; no privilege needed), from
    // that interface's address.
    int SendToVia(const void* lpBuf, int nBufLen, const sockaddr* lpSockAddr, int nSockAddrLen,
                  UINT nInterfaceIndex);

    // One datagram into lpBuf, its sender into lpSockAddr: the bytes stored, or SOCKET_ERROR
    // (WSAEWOULDBLOCK when none waits). A longer datagram is cut to nBufLen bytes, the rest is
    // discarded, and GetLastError reports WSAEMSGSIZE (0 when it fitted). nFlags goes to the
    // system: MSG_PEEK leaves the datagram queued, MSG_TRUNC returns its full length.
    int ReceiveFrom(void* lpBuf, int nBufLen, sockaddr* lpSockAddr, int* lpSockAddrLen,
                    int nFlags = 0);

    // On a connected socket, without waiting: the bytes sent or read (0: the peer has closed),
    // or SOCKET_ERROR with WSAEWOULDBLOCK when that would have to wait.
    virtual int Send(const void* lpBuf, int nBufLen, int nFlags = 0);
    virtual int Receive(void* lpBuf, int nBufLen, int nFlags = 0);

    // setsockopt on this socket: non-zero on success. Also callable in the BSD style,
    // ::setsockopt(socket, level, name, value, length), through the SOCKET conversion.
    BOOL SetSockOpt(int nOptionName, const void* lpOptionValue, int nOptionLen,
                    int nLevel = SOL_SOCKET);
    int setsockopt(int level, int optname, const void* optval, int optlen);

    // Everything this socket sends leaves by the interface of that name, and only what arrives
    // there is received (SO_BINDTODEVICE: before Linux 5.7 it takes CAP_NET_RAW). Non-zero on
    // success.
    BOOL BindToInterface(const std::string& strName);

    static int GetLastError() { return WSAGetLastError(); }

    // The system socket, or INVALID_SOCKET when closed.
    operator SOCKET() const { return m_hSocket; }
    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    // Notifications, on the UI thread; empty by default.
    void OnReceive(int nErrorCode) override;
    void OnSend(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
    void OnConnect(int nErrorCode) override;

    // For CSocket: marks the start of a call that read, and switches delivery on once a
    // connection stands.
    void NoteRead();
    void NoteConnected();

private:
    std::unique_ptr<class SocketNotifier> m_notifier;
};
