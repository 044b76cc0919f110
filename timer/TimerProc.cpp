#include "timer/TimerProc.h"

#include "timer/Timer.h"
#include "timer/TimerMap.h"

#include <climits>

void TimerProc(HWND, UINT, UINT_PTR idEvent, DWORD) {
    if (idEvent == 0 || idEvent > INT_MAX)
        return;
    void* value = nullptr;
    // An expiry queued before its timer stopped finds no entry, or a stopped timer.
    if (!g_timerMap.Lookup(static_cast<LONG>(idEvent), value) || value == nullptr)
        return;
    CTimer* timer = static_cast<CTimer*>(value);
    if (timer->m_nTimerId == 0)
        return;
    // Stopped before it notifies, so that a listener may arm it again.
    if (timer->m_bOneShot)
        timer->Stop();
    timer->OnTimer();
}
