#include "timer/Timer.h"

#include "platform/TimerService.h"
#include "timer/TimerMap.h"
#include "timer/TimerProc.h"

#include <climits>

CTimer::~CTimer() {
    Stop();
}

BOOL CTimer::Start(int elapseMs, BOOL oneShot) {
    // Set even when the start fails: a running repeating timer then stops at its next expiry.
    m_bOneShot = oneShot;
    const int period = elapseMs < 0 ? m_nLastElapse : elapseMs;
    if (period <= 0)
        return FALSE;
    m_nElapse = period;
    m_nLastElapse = period;

    const UINT previousId = m_nTimerId;
    // A new timer asks for no particular identifier: asking for one that another timer holds
    // would restart that timer instead of creating this one.
    const UINT_PTR id = SetTimer(nullptr, previousId, static_cast<UINT>(period), TimerProc);
    if (id == 0 || id > INT_MAX) {
        // Leave no system timer firing that nothing receives.
        if (id != 0)
            KillTimer(nullptr, id);
        if (previousId != 0 && previousId != id)
            KillTimer(nullptr, previousId);
        g_timerMap.RemoveKey(static_cast<LONG>(previousId));
        m_nTimerId = 0;
        return FALSE;
    }
    // Restarted in place, the timer keeps its registry entry: a retransmission timer restarted
    // for every packet then costs no allocation.
    if (id != previousId) {
        g_timerMap.RemoveKey(static_cast<LONG>(previousId));
        m_nTimerId = static_cast<UINT>(id);
        g_timerMap.SetAt(static_cast<LONG>(m_nTimerId), this);
    }
    return TRUE;
}

void CTimer::Stop() {
    if (m_nTimerId != 0) {
        KillTimer(nullptr, m_nTimerId);
        g_timerMap.RemoveKey(static_cast<LONG>(m_nTimerId));
    }
    m_nTimerId = 0;
    m_nElapse = 0;
}
