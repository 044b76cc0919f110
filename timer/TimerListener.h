#pragma once
#include "platform/WinTypes.h"

class CNotifyTimer;

class ITimerListener {
public:
    virtual void OnTimeout(CNotifyTimer* timer, WORD tag) = 0;

protected:
    // Listeners are not owned by their timers and are never deleted through this interface.
    ~ITimerListener() = default;
};
