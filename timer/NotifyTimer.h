#pragma once
// A timer that hands its tag to each of its listeners at every expiry.
#include "timer/Timer.h"
#include "timer/TimerListener.h"

#include <forward_list>

// Final: nothing derives from it, so destroying one as what it is needs no virtual destructor.
class CNotifyTimer final : public CTimer {
public:
    CNotifyTimer() = default;
    ~CNotifyTimer();

    // Most recently added first; adding a listener again changes nothing.
    void AddListener(ITimerListener* listener);
    void OnTimer() override;

    WORD m_nTag = 0;
    std::forward_list<ITimerListener*> m_listeners;

private:
    // Set while listeners run, so that a walk learns its timer was destroyed under it.
    bool* m_pbDestroyed = nullptr;
};
