#pragma once
// The login of the command line, where many routers share one event loop: the connection is
// made beforehand without holding the loop, so that one router's slow connect never stalls
// another's login or transfer; the login then takes it as made, or its failure as the connect's.
// The login's steps and texts stay exactly those of the window.
#include "net/LoginSocket.h"

class CConnectedLoginSocket : public CLoginSocket {
public:
    ~CConnectedLoginSocket() override;

    // The next Connect takes this connected system socket, or fails with this socket error.
    void PrepareConnection(SOCKET hConnected);
    void PrepareFailure(int nError);

    BOOL Connect(const sockaddr* lpSockAddr, int nSockAddrLen) override;

private:
    SOCKET m_hPrepared = INVALID_SOCKET;
    int m_nPreparedError = 0;
};

// Connects a stream socket without waiting, and tells the outcome through OnConnect: a
// connected system socket to hand on, or the socket error.
class CLoginConnector : public CAsyncSocket {
public:
    class IListener {
    public:
        virtual void OnConnected(CLoginConnector& connector, int nError) = 0;

    protected:
        ~IListener() = default;
    };

    explicit CLoginConnector(IListener& listener) : m_listener(listener) {}

    // ip in host byte order, on the socket created beforehand if there is one. The listener
    // is told of a failure at once.
    void BeginConnect(DWORD ip, UINT nPort);
    // Gives the attempt up; the kernel stops trying too.
    void Abandon();

protected:
    void OnConnect(int nErrorCode) override;

private:
    IListener& m_listener;
};
