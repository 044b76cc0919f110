#pragma once
// The timer service's clock in the test's hands (platform/TimerClock.h): the system's timers
// fall due only when the test moves the clock, so that a wait of seconds runs in milliseconds
// through the same timers, the same delivery and the same holding of expiries.
//
//   TestClock clock;            before any timer is set (declare it before the window): the
//                               service runs on a clock that stands at 0 until moved; the real
//                               clock is back when clock goes (no timer may be left running).
//   clock.Now()                 milliseconds on it.
//   clock.Advance(ms)           moves it forward in steps of at most stepMs, serving the event
//                               loop between steps so that sockets are served on the way; each
//                               expiry comes at its own moment, in time order.
//   clock.KeepAdvancing(stepMs) for a call that holds the thread (a blocking connect): the
//                               clock moves stepMs at every turn of the event loop, the call's
//                               own wait included, until StopAdvancing(). Expiries that fall due
//                               meanwhile are held by the call as usual.
#include "platform/WinTypes.h"

#include <QTimer>

namespace movaran::test {

class TestClock {
public:
    static constexpr int kStepMs = 100;

    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    ULONGLONG Now() const;
    void Advance(int ms, int stepMs = kStepMs);
    void KeepAdvancing(int stepMs);
    void StopAdvancing();

private:
    QTimer m_mover;
};

} // namespace movaran::test
