#pragma once
// Finds the router by broadcasting a TFTP read request that only routers of its kind answer
// with their own error code, and shows the first one's address.
#include "platform/AsyncSocket.h"
#include "platform/CString.h"
#include "timer/NotifyTimer.h"

#include <string>
#include <vector>

class ISearchOwner;

// How long a search waits for answers.
inline constexpr int SEARCH_WINDOW_MS = 10000;

class CDiscoverySocket : public CAsyncSocket, public ITimerListener {
public:
    CDiscoverySocket();
    ~CDiscoverySocket() override;

    // Sends the probes and opens the search window; ends, like every search, with exactly one
    // ShowFoundAddress of the owner.
    void Search();

    // Whether the last search sent nothing off this machine: no interface was up with an
    // address and a link, or every send failed. False before the first search.
    bool NoProbeLeft() const { return m_nProbesOut == 0; }
    // Why, in words for the operator: "no network interface is up".
    CString NoProbeLeftReason() const;

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;

    BYTE m_packet[600] = {};
    int m_nPacketLen = 0;
    // Runs exactly while a search is open.
    CNotifyTimer m_timer;
    ISearchOwner* m_pOwner = nullptr;
    // Empty: every interface. Otherwise the search's addresses are this interface's alone; the
    // owner binds the socket to it, so that every probe leaves by it.
    std::string m_strInterface;
    // Probes of the last search that left this machine (-1: none yet), and why a send failed
    // (0: none did), a failure with a route before one without.
    int m_nProbesOut = -1;
    int m_nProbeError = 0;
    // Of the last search's interfaces (the pinned one, or all): whether one was up with an
    // IPv4 address, and whether one of those had a link.
    bool m_bInterfaceUp = false;
    bool m_bLinkUp = false;

protected:
    void OnReceive(int nErrorCode) override;

private:
    std::vector<in_addr> SearchAddresses() const;
    void SendToEach(const std::vector<in_addr>& addresses, int broadcastOctets,
                    const sockaddr_in& destination);
    void SendPastTheOriginals(const std::vector<in_addr>& addresses,
                              const sockaddr_in& destination);
    // nInterfaceIndex 0: wherever the routes send it.
    void SendProbe(const sockaddr_in& to, UINT nInterfaceIndex);
    void AnswerReady(const sockaddr_in& sender);
};
