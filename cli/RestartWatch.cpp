/*
 * Runs one router's probe rounds on the event loop. The round timer asks CProbeTurns for a turn.
 * The turn opens the login connect, whose answer or timeout may lead to the discovery datagram.
 * EndRound gives the turn back, feeds CRestartTrack and schedules the next round. The wait timer
 * serves whichever probe is in flight, told apart by m_bInDiscovery. The window timer, or a back
 * verdict, ends the watch through End.
 */
#include "cli/RestartWatch.h"

#include "net/LoginSocket.h"
#include "net/TftpDatagram.h"
#include "net/TftpPackets.h"
#include "platform/TimerClock.h"

#include <algorithm>

void CRestartProbeSocket::OnReceive(int /*nErrorCode*/) {
    m_watch.OnProbeAnswer();
}

CRestartWatch::CRestartWatch(DWORD dwAddress, UINT nWindowS, const std::string& strInterface,
                             CProbeTurns& turns, IRestartWatchEvents& events, std::size_t nTag)
    : m_dwAddress(dwAddress), m_nWindowS(nWindowS), m_strInterface(strInterface), m_turns(turns),
      m_events(events), m_nTag(nTag), m_connector(*this), m_probeSocket(*this) {
    m_roundTimer.AddListener(this);
    m_waitTimer.AddListener(this);
    m_windowTimer.AddListener(this);
}

CRestartWatch::~CRestartWatch() {
    m_roundTimer.Stop();
    m_windowTimer.Stop();
    DropProbe();
}

ULONGLONG CRestartWatch::SinceAck() const {
    return TimerClockNow() - m_nAckTick;
}

void CRestartWatch::Begin(ULONGLONG nAckTick) {
    m_nAckTick = nAckTick;
    const ULONGLONG nWindowMs = static_cast<ULONGLONG>(m_nWindowS) * 1000;
    const ULONGLONG nSince = SinceAck();
    m_windowTimer.m_nTag = 0;
    // Example: a 60 s window begun 2500 ms after the acknowledgement fires in 57500 ms. Begun past
    // its end, it fires after 1 ms and ends the watch from the event loop.
    m_windowTimer.Start(static_cast<int>(nWindowMs > nSince ? nWindowMs - nSince : 1), TRUE);
    m_roundTimer.m_nTag = 0;
    m_roundTimer.Start(1, TRUE);
}

void CRestartWatch::OnTimeout(CNotifyTimer* timer, WORD /*tag*/) {
    if (Ended())
        return;
    if (timer == &m_windowTimer) {
        End(m_track.Verdict());
    } else if (timer == &m_roundTimer) {
        // The round's time is when it asked, so any wait for the turn counts as part of the round
        // and of its spacing.
        m_nRoundTick = TimerClockNow();
        m_turns.Ask(*this);
    } else if (timer == &m_waitTimer && m_bInDiscovery) {
        EndRound(EDiscoveryProbe::Silent);
    } else if (timer == &m_waitTimer) {
        // The connect took too long: it is abandoned, and the login port counts as silent at this
        // moment.
        m_connector.Abandon();
        m_nLoginTick = TimerClockNow();
        LoginAnswered(ELoginProbe::Silent);
    }
}

void CRestartWatch::OnProbeTurn() {
    // No descriptor, or no way out by the interface: this round finds nothing either way.
    if (!m_connector.Create(0, SOCK_STREAM) ||
        (!m_strInterface.empty() && !m_connector.BindToInterface(m_strInterface))) {
        // Nothing is fed to the track for this round, and the next one is tried ROUND_MS later.
        m_connector.Close();
        m_turns.GiveBack(*this);
        m_roundTimer.m_nTag = 0;
        m_roundTimer.Start(ROUND_MS, TRUE);
        return;
    }
    m_waitTimer.m_nTag = 0;
    m_waitTimer.Start(PROBE_WAIT_MS, TRUE);
    m_connector.BeginConnect(m_dwAddress, LOGIN_PORT);
}

void CRestartWatch::OnConnected(CLoginConnector& connector, int nError) {
    m_waitTimer.Stop();
    m_nLoginTick = TimerClockNow();
    // Nothing is sent and nothing read: the router's login must not see a session.
    connector.Close();
    // Any connect error counts as refused, which is an answer rather than a silence.
    LoginAnswered(nError == 0 ? ELoginProbe::Accepted : ELoginProbe::Refused);
}

void CRestartWatch::LoginAnswered(ELoginProbe eLogin) {
    m_eLogin = eLogin;
    if (m_track.WantsDiscovery(eLogin))
        StartDiscovery();
    else
        EndRound(EDiscoveryProbe::NotSent);
}

void CRestartWatch::StartDiscovery() {
    if (!m_probeSocket.Create(0, SOCK_DGRAM, FD_READ) ||
        (!m_strInterface.empty() && !m_probeSocket.BindToInterface(m_strInterface))) {
        // Without a socket, the round ends as if no discovery were wanted, so it neither resets
        // nor adds to the discovery silence.
        EndRound(EDiscoveryProbe::NotSent);
        return;
    }
    m_bInDiscovery = true;
    BYTE packet[TFTP_PROBE_LENGTH];
    const int nLength = BuildProbe(packet);
    sockaddr_in router{};
    router.sin_family = AF_INET;
    router.sin_addr.s_addr = htonl(m_dwAddress);
    router.sin_port = htons(TFTP_SERVER_PORT);
    // A send that fails is a probe without answer.
    m_probeSocket.SendTo(packet, nLength, reinterpret_cast<const sockaddr*>(&router),
                         sizeof router);
    m_waitTimer.m_nTag = 0;
    m_waitTimer.Start(PROBE_WAIT_MS, TRUE);
}

void CRestartWatch::OnProbeAnswer() {
    BYTE buffer[TFTP_RECEIVE_BUFFER_SIZE];
    // Reads until nothing waits. A datagram from another address, or one that comes outside a
    // discovery wait, is dropped, so a late answer cannot end a later round.
    for (;;) {
        sockaddr_in from{};
        int nFromLength = sizeof from;
        const int nReceived = m_probeSocket.ReceiveFrom(
            buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&from), &nFromLength);
        if (nReceived == SOCKET_ERROR)
            return;
        const CTftpDatagram datagram(buffer, nReceived);
        // The router answers from its own address, from whichever port it likes.
        if (m_bInDiscovery && ntohl(from.sin_addr.s_addr) == m_dwAddress &&
            datagram.GetOpcode() == TFTP_ERROR &&
            datagram.GetErrorCode() == TFTP_CODE_ROUTER_MESSAGE) {
            EndRound(EDiscoveryProbe::Answered);
            return;
        }
    }
}

void CRestartWatch::EndRound(EDiscoveryProbe eDiscovery) {
    m_waitTimer.Stop();
    m_bInDiscovery = false;
    m_probeSocket.Close();
    // The turn goes back first. GiveBack passes it on only from the event loop, so the next taker
    // never runs inside this call.
    m_turns.GiveBack(*this);
    const bool bWasGone = m_track.IsGone();
    m_track.TakeRound(m_nRoundTick - m_nAckTick, m_eLogin, m_nLoginTick - m_nAckTick, eDiscovery);
    if (!bWasGone && m_track.IsGone())
        m_events.OnRestartGone(*this);
    if (m_track.IsBack()) {
        End(ERestartVerdict::Back);
        return;
    }
    const ULONGLONG nNow = TimerClockNow();
    // The next round comes one ROUND_MS after this one began. Example: a round that began at 10000
    // and ends at 10600 is followed in 400 ms; one that ends at 11400 is followed in 1 ms.
    const ULONGLONG nNext = m_nRoundTick + ROUND_MS;
    m_roundTimer.m_nTag = 0;
    m_roundTimer.Start(static_cast<int>(nNext > nNow ? nNext - nNow : 1), TRUE);
}

void CRestartWatch::DropProbe() {
    m_waitTimer.Stop();
    m_connector.Abandon();
    m_probeSocket.Close();
    m_bInDiscovery = false;
    // Forget also takes the watch out of the waiting line, so a turn asked for but not yet given
    // never reaches an ended or destroyed watch.
    m_turns.Forget(*this);
}

void CRestartWatch::End(ERestartVerdict eVerdict) {
    m_eVerdict = eVerdict;
    m_roundTimer.Stop();
    m_windowTimer.Stop();
    DropProbe();
    m_events.OnRestartEnded(*this);
}
