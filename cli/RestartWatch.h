#pragma once
// One router watched after its last acknowledgement, without logging in: about once a second a
// connection to its login port, closed at once (nothing sent, nothing read), and, while it still
// tells something, the discovery probe. Each round waits for a turn (CProbeTurns) and holds one
// descriptor at a time; between rounds it holds none. It ends when the router is back, or when
// the window, counted from the acknowledgement, closes.
#include "cli/ConnectedLoginSocket.h"
#include "cli/ProbeTurns.h"
#include "cli/RestartTrack.h"
#include "platform/AsyncSocket.h"
#include "timer/NotifyTimer.h"

#include <string>

class CRestartWatch;

class IRestartWatchEvents {
public:
    // First seen gone.
    virtual void OnRestartGone(CRestartWatch& watch) = 0;
    // Back, or the window closed; possibly from inside one of its handlers, so the watch must
    // not be destroyed from here.
    virtual void OnRestartEnded(CRestartWatch& watch) = 0;

protected:
    ~IRestartWatchEvents() = default;
};

// The discovery probe's socket: tells its watch of each datagram that waits.
class CRestartProbeSocket : public CAsyncSocket {
public:
    explicit CRestartProbeSocket(CRestartWatch& watch) : m_watch(watch) {}

protected:
    void OnReceive(int nErrorCode) override;

private:
    CRestartWatch& m_watch;
};

class CRestartWatch final : public ITimerListener,
                            private IProbeTurnTaker,
                            private CLoginConnector::IListener {
public:
    // How often a router is probed, and how long each probe may wait for its answer.
    static constexpr UINT ROUND_MS = 1000;
    static constexpr UINT PROBE_WAIT_MS = 1000;

    // dwAddress in host byte order; nTag is the owner's, to tell its watches apart.
    CRestartWatch(DWORD dwAddress, UINT nWindowS, const std::string& strInterface,
                  CProbeTurns& turns, IRestartWatchEvents& events, std::size_t nTag);
    ~CRestartWatch();
    CRestartWatch(const CRestartWatch&) = delete;
    CRestartWatch& operator=(const CRestartWatch&) = delete;

    // nAckTick: the moment of the last acknowledgement, on the timer clock.
    void Begin(ULONGLONG nAckTick);

    std::size_t Tag() const { return m_nTag; }
    bool Ended() const { return m_eVerdict != ERestartVerdict::Watching; }
    ERestartVerdict Verdict() const { return m_eVerdict; }
    const CRestartTrack& Track() const { return m_track; }
    UINT WindowSeconds() const { return m_nWindowS; }

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;
    // The probe socket has a datagram waiting.
    void OnProbeAnswer();

private:
    void OnProbeTurn() override;
    void OnConnected(CLoginConnector& connector, int nError) override;

    void LoginAnswered(ELoginProbe eLogin);
    void StartDiscovery();
    void EndRound(EDiscoveryProbe eDiscovery);
    // Whatever the round holds goes, and its turn with it.
    void DropProbe();
    void End(ERestartVerdict eVerdict);
    ULONGLONG SinceAck() const;

    const DWORD m_dwAddress;
    const UINT m_nWindowS;
    const std::string m_strInterface;
    CProbeTurns& m_turns;
    IRestartWatchEvents& m_events;
    const std::size_t m_nTag;

    CRestartTrack m_track;
    ERestartVerdict m_eVerdict = ERestartVerdict::Watching;
    ULONGLONG m_nAckTick = 0;
    ULONGLONG m_nRoundTick = 0;
    ELoginProbe m_eLogin = ELoginProbe::Silent;
    ULONGLONG m_nLoginTick = 0;
    bool m_bInDiscovery = false;

    CLoginConnector m_connector;
    CRestartProbeSocket m_probeSocket;
    CNotifyTimer m_roundTimer;
    CNotifyTimer m_waitTimer; // the connect's or the discovery answer's
    CNotifyTimer m_windowTimer;
};
