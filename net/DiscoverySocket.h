#pragma once
// Finds the router by broadcasting a TFTP read request that only routers of its kind answer
// with their own error code, and shows the first one's address.
#include "platform/AsyncSocket.h"
#include "timer/NotifyTimer.h"

class ISocketOwner;

// How long a search waits for answers.
inline constexpr int SEARCH_WINDOW_MS = 10000;

class CDiscoverySocket : public CAsyncSocket, public ITimerListener {
public:
    CDiscoverySocket();
    ~CDiscoverySocket() override;

    // Sends the probes and opens the search window; ends, like every search, with exactly one
    // ShowFoundAddress of the owner.
    void Search();

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;

    BYTE m_packet[600] = {};
    int m_nPacketLen = 0;
    // Runs exactly while a search is open.
    CNotifyTimer m_timer;
    ISocketOwner* m_pOwner = nullptr;

protected:
    void OnReceive(int nErrorCode) override;

private:
    void SendToEach(const hostent& host, int broadcastOctets, const sockaddr_in& destination);
    void AnswerReady(const sockaddr_in& sender);
};
