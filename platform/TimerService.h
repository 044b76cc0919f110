#pragma once
// Window-less timers: every expiry reaches the timer procedure on the UI thread, through the
// event loop, with the timer's identifier, until the timer is killed.
#include "platform/WinTypes.h"

using TIMERPROC = void (*)(HWND hWnd, UINT message, UINT_PTR idEvent, DWORD time);
inline constexpr UINT WM_TIMER = 0x0113;

// hWnd must be null. Restarts the running timer nIDEvent in place; otherwise creates a timer
// with an identifier of the service's choosing. Returns the identifier (> 0), or 0 on failure.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// While held (the count above zero), expiries wait and are delivered once the last hold is
// released, as when a blocking call holds the thread.
void HoldTimerExpiries();
void ReleaseTimerExpiries();
