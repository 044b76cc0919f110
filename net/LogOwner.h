#pragma once
// The operator's log, which every socket writes: the window's log pane, a router's lines on
// the terminal and in its log file, or a test's record.
#include "platform/WinTypes.h"

class ILogOwner {
public:
    // Each search and each connection attempt starts the log afresh.
    virtual void ClearLog() = 0;
    virtual void AppendText(LPCTSTR lpszText) = 0;
    virtual void AppendLine(LPCTSTR lpszText) = 0;

protected:
    ~ILogOwner() = default;
};
