#pragma once
// The clock of the timer service, which the layer's blocking calls also measure their time
// limits on. The program runs on the real (monotonic) clock. A test may put the service on a
// manual clock that moves only when the test moves it: a wait of seconds then takes
// milliseconds, through the same SetTimer and KillTimer, the same delivery through the event
// loop and the same holding of expiries. GetTickCount64 stays on the real clock.
#include "platform/WinTypes.h"

// Milliseconds on the timer clock, for measuring spans only.
ULONGLONG TimerClockNow();

// Switch clocks; only while no timer is set (FALSE, and nothing changes, otherwise). The
// manual clock starts at 0.
BOOL UseManualTimerClock();
BOOL UseRealTimerClock();

// Moves the manual clock forward by ms (on the real clock it does nothing). Every expiry that
// falls due on the way is delivered in time order, each with the clock standing at its
// moment, through the event loop before the clock moves on; a repeating timer fires as often
// as it falls due, and timers due at the same moment fire in the order they were armed.
// While expiries are held, they wait as they do on the real clock and only the clock moves,
// so a test may move it from inside a blocking call. Not from inside a timer procedure.
void AdvanceTimerClock(UINT ms);
