#pragma once
#include "timer/NotifyTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Records each call, optionally into a log shared with other listeners, then runs onTimeout.
class CRecordingListener : public ITimerListener {
public:
    explicit CRecordingListener(std::string name = {}, std::vector<std::string>* sharedLog = {})
        : m_strName(std::move(name)), m_pSharedLog(sharedLog) {}

    void OnTimeout(CNotifyTimer* timer, WORD tag) override {
        m_tags.push_back(tag);
        if (m_pSharedLog != nullptr)
            m_pSharedLog->push_back(m_strName);
        if (m_onTimeout)
            m_onTimeout(timer, tag);
    }

    int GetCount() const { return static_cast<int>(m_tags.size()); }

    std::string m_strName;
    std::vector<std::string>* m_pSharedLog;
    std::vector<WORD> m_tags;
    std::function<void(CNotifyTimer*, WORD)> m_onTimeout;
};

// The set-up most timer tests start from: a timer with one recording listener.
class ListenedTimerTest : public testing::Test {
protected:
    ListenedTimerTest() { timer.AddListener(&listener); }

    CNotifyTimer timer;
    CRecordingListener listener;
};
