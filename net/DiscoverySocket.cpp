#include "net/DiscoverySocket.h"

#include "net/SocketOwner.h"
#include "net/TftpDatagram.h"
#include "net/TftpPackets.h"
#include "platform/HostAddresses.h"

#include <cstring>

namespace {

constexpr int HOST_NAME_SIZE = 256;

} // namespace

CDiscoverySocket::CDiscoverySocket() {
    m_timer.AddListener(this);
}

CDiscoverySocket::~CDiscoverySocket() {
    m_timer.Stop();
}

void CDiscoverySocket::Search() {
    m_nPacketLen = BuildProbe(m_packet);

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(TFTP_SERVER_PORT);

    char name[HOST_NAME_SIZE];
    if (winsock::gethostname(name, sizeof name) == 0) {
        if (const hostent* host = winsock::gethostbyname(name)) {
            // Every subnet broadcast first, then every wider one.
            SendToEach(*host, 1, destination);
            SendToEach(*host, 2, destination);
        }
    }
    m_pOwner->ClearLog();
    m_timer.m_nTag = 0;
    // A window that cannot open would leave the controls disabled for good.
    if (!m_timer.Start(SEARCH_WINDOW_MS, TRUE))
        m_pOwner->ShowFoundAddress(0);
}

void CDiscoverySocket::SendToEach(const hostent& host, int broadcastOctets,
                                  const sockaddr_in& destination) {
    for (char** entry = host.h_addr_list; *entry != nullptr; ++entry) {
        sockaddr_in to = destination;
        BYTE octets[4];
        std::memcpy(octets, *entry, sizeof octets);
        for (int i = 0; i < broadcastOctets; ++i)
            octets[3 - i] = 255;
        std::memcpy(&to.sin_addr, octets, sizeof octets);
        SendTo(m_packet, m_nPacketLen, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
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
