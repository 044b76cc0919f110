#pragma once
// What a socket's notifier delivers to. The notifier knows the socket only through this, so
// the dependency runs from the socket to its notifier and never back.
class ISocketEvents {
public:
    virtual void OnReceive(int nErrorCode) = 0;
    virtual void OnSend(int nErrorCode) = 0;
    virtual void OnClose(int nErrorCode) = 0;
    virtual void OnConnect(int nErrorCode) = 0;

protected:
    ~ISocketEvents() = default;
};
