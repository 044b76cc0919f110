/*
 * Keeps the retransmit wait for one transfer. Reset starts a transfer, Sample folds in the round
 * trip of a block sent once, and Backoff doubles the wait on each expiry. Every new value passes
 * through Bounded, so Current stays between FLOOR_MS and the ceiling.
 */
#include "net/RetransmitTimeout.h"

#include <algorithm>

void CRetransmitTimeout::Reset(UINT nCeilingMs) {
    m_bSampled = false;
    m_nSmoothedX8 = 0;
    m_nVariationX8 = 0;
    // A ceiling below the floor is raised to the floor, so that the clamp in Bounded always has
    // its low bound at or under its high bound.
    m_nCeilingMs = std::max(nCeilingMs, FLOOR_MS);
    m_nCurrentMs = Bounded(INITIAL_MS);
}

void CRetransmitTimeout::SetCeiling(UINT nCeilingMs) {
    m_nCeilingMs = std::max(nCeilingMs, FLOOR_MS);
    m_nCurrentMs = Bounded(m_nCurrentMs);
}

void CRetransmitTimeout::Sample(ULONGLONG nRoundTripMs) {
    // Capping a sample at 1000000 ms keeps the sums times eight and times seven far from overflow.
    const ULONGLONG sampleX8 = std::min<ULONGLONG>(nRoundTripMs, 1000000) * 8;
    // A first sample of 400 ms sets smoothed 3200 and variation 1600 eighths, so the wait is (3200
    // + 6400 + 7) / 8 = 1200 ms.
    if (!m_bSampled) {
        m_bSampled = true;
        m_nSmoothedX8 = sampleX8;
        m_nVariationX8 = sampleX8 / 2;
    } else {
        const ULONGLONG deviation =
            sampleX8 > m_nSmoothedX8 ? sampleX8 - m_nSmoothedX8 : m_nSmoothedX8 - sampleX8;
        // The variation moves a quarter of the way, and the smoothed time an eighth of the way,
        // toward the new sample.
        m_nVariationX8 = (3 * m_nVariationX8 + deviation) / 4;
        m_nSmoothedX8 = (7 * m_nSmoothedX8 + sampleX8) / 8;
    }
    // A new sample ends the backoff.
    m_nCurrentMs = Bounded((m_nSmoothedX8 + 4 * m_nVariationX8 + 7) / 8);
}

void CRetransmitTimeout::Backoff() {
    // A wait already at the ceiling stays there. 2ULL keeps the doubling in 64 bits before the
    // clamp.
    m_nCurrentMs = Bounded(2ULL * m_nCurrentMs);
}

UINT CRetransmitTimeout::Bounded(ULONGLONG nMs) const {
    return static_cast<UINT>(std::clamp<ULONGLONG>(nMs, FLOOR_MS, m_nCeilingMs));
}
