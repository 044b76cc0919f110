#pragma once
// Milliseconds on a clock that never goes back, for measuring spans; not the time of day.
#include "platform/WinTypes.h"

ULONGLONG GetTickCount64();
