/*
 * Turns each round's probe findings into the gone and back times and a verdict. TakeRound counts
 * silences in a row for each probe, and any answer resets that probe's count. MarkGone keeps the
 * earliest moment any probe showed the router gone. Verdict and NotBackReason only read what the
 * rounds left.
 */
#include "cli/RestartTrack.h"

void CRestartTrack::MarkGone(long long nSinceMs) {
    // The earliest moment wins. Example: a refusal at 4000 ms marks 4000; then a discovery silence
    // that began at 3000 ms reaches its third round at 5000 ms and moves it to 3000.
    if (m_nGoneMs < 0 || nSinceMs < m_nGoneMs)
        m_nGoneMs = nSinceMs;
}

void CRestartTrack::TakeRound(ULONGLONG nRoundMs, ELoginProbe eLogin, ULONGLONG nLoginMs,
                              EDiscoveryProbe eDiscovery) {
    if (IsBack())
        return;
    switch (eLogin) {
    case ELoginProbe::Accepted:
        m_nLoginSilent = 0;
        // "Again": a port that never stopped accepting says nothing about a restart.
        if (m_bLoginDown)
            m_nBackMs = static_cast<long long>(nLoginMs);
        break;
    case ELoginProbe::Refused:
        m_nLoginSilent = 0;
        m_bLoginDown = true;
        MarkGone(static_cast<long long>(nRoundMs));
        break;
    case ELoginProbe::Silent:
        // The first silent round of a run sets its start. Example: silent rounds at 3000, 4000 and
        // 5000 ms mark the router gone at 3000, on the third.
        if (m_nLoginSilent++ == 0)
            m_nLoginSilentSinceMs = nRoundMs;
        if (m_nLoginSilent >= SILENT_ROUNDS) {
            m_bLoginDown = true;
            MarkGone(static_cast<long long>(m_nLoginSilentSinceMs));
        }
        break;
    }
    if (eLogin == ELoginProbe::Silent && eDiscovery == EDiscoveryProbe::NotSent)
        eDiscovery = EDiscoveryProbe::Silent;
    switch (eDiscovery) {
    case EDiscoveryProbe::Answered:
        m_nDiscoverySilent = 0;
        break;
    case EDiscoveryProbe::Silent:
        if (m_nDiscoverySilent++ == 0)
            m_nDiscoverySilentSinceMs = nRoundMs;
        if (m_nDiscoverySilent >= SILENT_ROUNDS) {
            m_bAddressAway = true;
            MarkGone(static_cast<long long>(m_nDiscoverySilentSinceMs));
        }
        break;
    case EDiscoveryProbe::NotSent:
        break;
    }
}

ERestartVerdict CRestartTrack::Verdict() const {
    if (IsBack())
        return ERestartVerdict::Back;
    return IsGone() ? ERestartVerdict::NotBack : ERestartVerdict::Stayed;
}

std::string CRestartTrack::NotBackReason(UINT nWindowS) const {
    const std::string window = std::to_string(nWindowS) + " s";
    if (m_bLoginDown && m_bAddressAway)
        return "did not come back within " + window + " after its restart";
    if (m_bLoginDown)
        return "never went away and stopped answering its login port (watched for " + window + ")";
    return "stopped answering the discovery probe while its login port kept accepting: no "
           "restart seen within " +
           window;
}
