#pragma once
// The one timer procedure of every CTimer: finds the timer by its identifier and runs it.
#include "platform/WinTypes.h"

void TimerProc(HWND hWnd, UINT message, UINT_PTR idEvent, DWORD time);
