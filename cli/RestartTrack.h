#pragma once
// What the probes of one router after its last acknowledgement have shown, and what that means:
// gone once its login port stops accepting connections or its address stops answering the
// discovery probe, back once its login port accepts again after it had stopped. A silence counts
// only once it has lasted SILENT_ROUNDS rounds, so that a lost datagram or SYN is no restart;
// a refused connection counts at once. A login port that does not answer at all (an address
// that is up refuses a connection it will not take) also counts as the address's silence, so
// the discovery probe need not be sent in that round. Times are milliseconds since the last
// acknowledgement. No sockets here: the watch hands it each round's findings.
#include "platform/WinTypes.h"

#include <string>

enum class ELoginProbe : BYTE {
    Accepted,
    Refused, // refused or unreachable: an answer, only not a connection
    Silent,  // no answer within the probe's time
};

enum class EDiscoveryProbe : BYTE { Answered, Silent, NotSent };

enum class ERestartVerdict : BYTE {
    Watching,
    Back,    // gone, then its login port accepted again
    Stayed,  // never seen gone: it did not seem to restart
    NotBack, // gone, and not back when the window closed
};

class CRestartTrack {
public:
    static constexpr int SILENT_ROUNDS = 3;

    // One round: it began nRoundMs after the acknowledgement, and the login port answered at
    // nLoginMs.
    void TakeRound(ULONGLONG nRoundMs, ELoginProbe eLogin, ULONGLONG nLoginMs,
                   EDiscoveryProbe eDiscovery);
    // Whether the discovery probe has something to tell after the login port answered so:
    // until the address has gone, and unless the login port's silence already said it.
    bool WantsDiscovery(ELoginProbe eLogin) const {
        return !m_bAddressAway && !IsBack() && eLogin != ELoginProbe::Silent;
    }

    bool IsGone() const { return m_nGoneMs >= 0; }
    bool IsBack() const { return m_nBackMs >= 0; }
    // -1 while not seen.
    long long GoneAfterMs() const { return m_nGoneMs; }
    long long BackAfterMs() const { return m_nBackMs; }

    // Back as soon as it is; otherwise what the window's end makes of what was seen.
    ERestartVerdict Verdict() const;
    // Why a router is not back after a window of nWindowS seconds.
    std::string NotBackReason(UINT nWindowS) const;

private:
    void MarkGone(long long nSinceMs);

    long long m_nGoneMs = -1;
    long long m_nBackMs = -1;
    bool m_bLoginDown = false;   // its login port stopped accepting
    bool m_bAddressAway = false; // its address stopped answering the discovery probe
    int m_nLoginSilent = 0;      // rounds in a row
    int m_nDiscoverySilent = 0;
    ULONGLONG m_nLoginSilentSinceMs = 0;
    ULONGLONG m_nDiscoverySilentSinceMs = 0;
};
