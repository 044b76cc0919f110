#pragma once
// How long the upload waits for an acknowledgement before it sends a block again.
#include "platform/WinTypes.h"

enum class ERetransmit : BYTE {
    Fixed,    // the negotiated timeout every time, as the router's own documentation has it
    Adaptive, // learned from the router's acknowledgements, backing off on each expiry
};

// The wait learned from round trips, the way TCP learns its own (RFC 6298): the smoothed round
// trip plus four times its variation, never under a floor that a router busy writing its flash
// could reach, doubled at each expiry, never above the negotiated timeout. Only packets sent
// once may give a sample: the acknowledgement of a resent one cannot say which copy it answers.
class CRetransmitTimeout {
public:
    static constexpr UINT FLOOR_MS = 200;
    // Before the first sample.
    static constexpr UINT INITIAL_MS = 1000;

    // A new transfer, no sample yet; the ceiling is the negotiated timeout.
    void Reset(UINT nCeilingMs);
    void SetCeiling(UINT nCeilingMs);
    void Sample(ULONGLONG nRoundTripMs);
    void Backoff();
    UINT Current() const { return m_nCurrentMs; }

private:
    UINT Bounded(ULONGLONG nMs) const;

    bool m_bSampled = false;
    // Both in eighths of a millisecond, so that the smoothing keeps its fractions.
    ULONGLONG m_nSmoothedX8 = 0;
    ULONGLONG m_nVariationX8 = 0;
    UINT m_nCeilingMs = INITIAL_MS;
    UINT m_nCurrentMs = INITIAL_MS;
};
