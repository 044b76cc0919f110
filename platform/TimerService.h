#pragma once
// Window-less timers, as the system's code expects them:
// - identifiers are positive, and a timer keeps its identifier until it is killed;
// - every expiry reaches the timer procedure on the UI thread, through the event loop, with
//   the timer's identifier, and a timer repeats until it is killed;
// - setting a running timer again restarts it in place: same identifier, new period, counted
//   from now;
// - while expiries are held (a blocking call holds the thread), a timer that falls due waits,
//   one pending expiry per timer, and is delivered through the event loop once the last hold
//   is released; a timer killed meanwhile is never delivered.
// The timers run on the clock of platform/TimerClock.h.
#include "platform/WinTypes.h"

using TIMERPROC = void (*)(HWND hWnd, UINT message, UINT_PTR idEvent, DWORD time);
inline constexpr UINT WM_TIMER = 0x0113;

// hWnd must be null. Restarts the running timer nIDEvent in place; otherwise creates a timer
// with an identifier of the service's choosing. Returns the identifier (> 0), or 0 on failure
// (no event loop, no procedure, or a period beyond INT_MAX ms). time is the timer clock's
// milliseconds at the expiry.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Holds nest: expiries wait until as many releases as holds have come.
void HoldTimerExpiries();
void ReleaseTimerExpiries();
