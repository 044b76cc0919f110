/*
 * Ends an attempt once, and counts reports that arrive after its end.
 */
#include "net/AttemptWatch.h"

bool CAttemptWatch::End() {
    const bool bWasOpen = m_bOpen;
    m_bOpen = false;
    return bWasOpen;
}

bool CAttemptWatch::Take() {
    if (!m_bOpen)
        ++m_nLateReports;
    return m_bOpen;
}
