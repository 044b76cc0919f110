#include "net/DiscoverySocket.h"

#include "net/ReportWords.h"
#include "net/SearchOwner.h"
#include "net/TftpDatagram.h"
#include "net/TftpPackets.h"
#include "platform/CString.h"
#include "platform/HostAddresses.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int HOST_NAME_SIZE = 256;

// a.b.c.d with its last octets set to 255: one gives a.b.c.255, two a.b.255.255.
in_addr WithBroadcastOctets(const in_addr& address, int nOctets) {
    BYTE octets[4];
    std::memcpy(octets, &address, sizeof octets);
    for (int i = 0; i < nOctets; ++i)
        octets[3 - i] = 255;
    in_addr broadcast;
    std::memcpy(&broadcast, octets, sizeof octets);
    return broadcast;
}

} // namespace

CDiscoverySocket::CDiscoverySocket() {
    m_timer.AddListener(this);
}

CDiscoverySocket::~CDiscoverySocket() {
    m_timer.Stop();
}

void CDiscoverySocket::Search() {
    m_nPacketLen = BuildProbe(m_packet);
    m_nProbesOut = 0;
    m_nProbeError = 0;

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(TFTP_SERVER_PORT);

    const std::vector<in_addr> addresses = SearchAddresses();
    // Every subnet broadcast first, then every wider one.
    SendToEach(addresses, 1, destination);
    SendToEach(addresses, 2, destination);
    SendPastTheOriginals(addresses, destination);
    // Sends to an interface without a link succeed, and go nowhere.
    if (!m_bLinkUp)
        m_nProbesOut = 0;

    m_pOwner->ClearLog();
    m_timer.m_nTag = 0;
    // A window that cannot open would leave the controls disabled for good.
    if (!m_timer.Start(SEARCH_WINDOW_MS, TRUE))
        m_pOwner->ShowFoundAddress(0);
}

std::vector<in_addr> CDiscoverySocket::SearchAddresses() const {
    std::vector<in_addr> addresses;
    if (!m_strInterface.empty()) {
        for (const CHostInterface& host : HostInterfaces())
            if (host.strName == m_strInterface)
                addresses.push_back(host.address);
        return addresses;
    }
    char name[HOST_NAME_SIZE];
    if (winsock::gethostname(name, sizeof name) != 0)
        return addresses;
    const hostent* host = winsock::gethostbyname(name);
    if (host == nullptr)
        return addresses;
    for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
        in_addr address;
        std::memcpy(&address, *entry, sizeof address);
        addresses.push_back(address);
    }
    return addresses;
}

void CDiscoverySocket::SendToEach(const std::vector<in_addr>& addresses, int broadcastOctets,
                                  const sockaddr_in& destination) {
    for (const in_addr& address : addresses) {
        sockaddr_in to = destination;
        to.sin_addr = WithBroadcastOctets(address, broadcastOctets);
        SendProbe(to, 0);
    }
}

// The two probes per address reach a router only where the network is a /24 or a /16 and
// the routes send them out of the router's interface. Past them: each interface's own
// broadcast address where they missed it, and a limited broadcast out of every interface
// that no original probe is sure to leave by. An interface they do serve gets nothing more,
// so that its router sees what it always saw.
void CDiscoverySocket::SendPastTheOriginals(const std::vector<in_addr>& addresses,
                                            const sockaddr_in& destination) {
    std::vector<CHostInterface> interfaces;
    m_bInterfaceUp = false;
    m_bLinkUp = false;
    for (const CHostInterface& host : HostInterfaces()) {
        if (!m_strInterface.empty() && host.strName != m_strInterface)
            continue;
        m_bInterfaceUp = true;
        m_bLinkUp = m_bLinkUp || host.bLink;
        if (host.bBroadcast)
            interfaces.push_back(host);
    }

    const auto original = [&](const in_addr& broadcast) {
        for (const in_addr& address : addresses)
            for (int octets = 1; octets <= 2; ++octets)
                if (WithBroadcastOctets(address, octets).s_addr == broadcast.s_addr)
                    return true;
        return false;
    };

    std::vector<std::pair<in_addr_t, UINT>> sent;
    for (const CHostInterface& host : interfaces) {
        const std::pair<in_addr_t, UINT> probe{host.broadcast.s_addr, host.nIndex};
        if (host.broadcast.s_addr == 0 || original(host.broadcast) ||
            std::find(sent.begin(), sent.end(), probe) != sent.end())
            continue;
        sent.push_back(probe);
        sockaddr_in to = destination;
        to.sin_addr = host.broadcast;
        SendProbe(to, host.nIndex);
    }

    // Two interfaces on one network share its broadcast route: the original probe leaves by
    // one of them only.
    const auto served = [&](const CHostInterface& host) {
        if (host.broadcast.s_addr == 0 || !original(host.broadcast))
            return false;
        return std::none_of(interfaces.begin(), interfaces.end(), [&](const CHostInterface& other) {
            return other.nIndex != host.nIndex && other.broadcast.s_addr == host.broadcast.s_addr;
        });
    };
    std::vector<UINT> indexes;
    for (const CHostInterface& host : interfaces)
        if (std::find(indexes.begin(), indexes.end(), host.nIndex) == indexes.end())
            indexes.push_back(host.nIndex);
    for (const UINT nIndex : indexes) {
        const bool bServed =
            std::any_of(interfaces.begin(), interfaces.end(), [&](const CHostInterface& host) {
                return host.nIndex == nIndex && served(host);
            });
        if (bServed)
            continue;
        sockaddr_in to = destination;
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        SendProbe(to, nIndex);
    }
}

void CDiscoverySocket::SendProbe(const sockaddr_in& to, UINT nInterfaceIndex) {
    const auto* address = reinterpret_cast<const sockaddr*>(&to);
    const int nSent = nInterfaceIndex == 0
                          ? SendTo(m_packet, m_nPacketLen, address, sizeof to)
                          : SendToVia(m_packet, m_nPacketLen, address, sizeof to, nInterfaceIndex);
    if (nSent == SOCKET_ERROR) {
        // A probe without a route says less than one that had a route and still failed.
        if (m_nProbeError == 0 || m_nProbeError == WSAENETUNREACH)
            m_nProbeError = WSAGetLastError();
        return;
    }
    // A probe to a loopback address never leaves the machine.
    if ((ntohl(to.sin_addr.s_addr) >> 24) != IN_LOOPBACKNET)
        ++m_nProbesOut;
}

CString CDiscoverySocket::NoProbeLeftReason() const {
    if (!NoProbeLeft())
        return "";
    const CString which = m_strInterface.empty() ? "" : "interface " + m_strInterface;
    if (!m_bInterfaceUp)
        return which.empty() ? "no network interface is up"
                             : which + " is down or has no IPv4 address";
    if (!m_bLinkUp)
        return (which.empty() ? "no network interface has a link" : which + " has no link") +
               " (is the cable plugged in?)";
    if (m_nProbeError != 0)
        return SocketErrorWords(m_nProbeError);
    return "no route for any probe";
}

void CDiscoverySocket::OnReceive(int /*nErrorCode*/) {
    // Cleared, so that bytes a short datagram lacks read as 0.
    BYTE buffer[TFTP_RECEIVE_BUFFER_SIZE] = {};
    sockaddr_in sender{};
    int senderLength = sizeof sender;
    const int received =
        ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (received == SOCKET_ERROR)
        return;
    if (m_timer.m_nTimerId == 0)
        return;

    const CTftpDatagram datagram(buffer, received);
    switch (datagram.GetOpcode()) {
    case TFTP_ERROR: {
        CString line;
        if (datagram.GetErrorCode() == TFTP_CODE_ROUTER_MESSAGE) {
            m_timer.Stop();
            m_pOwner->ShowFoundAddress(sender.sin_addr.s_addr);
            line.Format("%s have been found.", inet_ntoa(sender.sin_addr));
        } else {
            line.Format("%s no matching.", inet_ntoa(sender.sin_addr));
        }
        m_pOwner->AppendLine(line);
        break;
    }
    case TFTP_DATA:
    case TFTP_ACK:
    case TFTP_OACK:
        AnswerReady(sender);
        break;
    default:
        break;
    }
}

void CDiscoverySocket::AnswerReady(const sockaddr_in& sender) {
    m_nPacketLen = BuildReady(m_packet);
    SendTo(m_packet, m_nPacketLen, reinterpret_cast<const sockaddr*>(&sender), sizeof sender);
}

void CDiscoverySocket::OnTimeout(CNotifyTimer* /*timer*/, WORD /*tag*/) {
    m_pOwner->ShowFoundAddress(0);
}
