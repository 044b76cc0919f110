#pragma once
// The wait inside the layer's blocking calls: the thread is held as if blocked, yet windows
// go on repainting. Input, timer expiries and socket notifications wait until it returns.

// Waits until fd reports one of events (poll flags) or timeoutMs passes on the timer clock
// (platform/TimerClock.h; negative: no limit).
// The poll flags that ended the wait, 0 on time-out, or -1 with errno set.
int WaitForSocket(int fd, short events, int timeoutMs);
