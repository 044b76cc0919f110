#pragma once
// One window-less system timer that fires once or every period, on the UI thread.
#include "platform/WinTypes.h"

class CTimer {
public:
    CTimer() = default;
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;
    // Not virtual: timers live only as members of their owners.
    ~CTimer();

    // A negative period reuses the last accepted one. TRUE when the timer runs afterwards;
    // a running timer is restarted in place.
    virtual BOOL Start(int elapseMs, BOOL oneShot);
    virtual void Stop();
    // Called at every expiry; a one-shot timer has already stopped by then.
    virtual void OnTimer() {}
    virtual int GetElapse() { return m_nElapse; }

    BOOL m_bOneShot = FALSE;
    int m_nElapse = 0;
    int m_nLastElapse = -1;
    // System timer identifier and registry key; 0 while stopped.
    UINT m_nTimerId = 0;
};
