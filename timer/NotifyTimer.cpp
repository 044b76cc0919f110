#include "timer/NotifyTimer.h"

#include <algorithm>
#include <utility>

CNotifyTimer::~CNotifyTimer() {
    m_listeners.clear();
    if (m_pbDestroyed != nullptr)
        *m_pbDestroyed = true;
}

void CNotifyTimer::AddListener(ITimerListener* listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_front(listener);
}

void CNotifyTimer::OnTimer() {
    const WORD tag = m_nTag;
    // A listener may destroy this timer's owner, or run a nested loop in which this timer
    // expires again; each walk keeps its own flag and passes destruction outwards.
    bool destroyed = false;
    bool* const outer = std::exchange(m_pbDestroyed, &destroyed);
    for (auto node = m_listeners.begin(); node != m_listeners.end();) {
        ITimerListener* listener = *node;
        ++node;
        listener->OnTimeout(this, tag);
        if (destroyed) {
            if (outer != nullptr)
                *outer = true;
            return;
        }
    }
    m_pbDestroyed = outer;
}
