/*
 * Puts the timer service on its manual clock for the life of a test. The constructor switches to
 * that clock and the destructor stops the mover and switches back; either switch that is refused
 * becomes a gtest failure.
 */
#include "tests/support/TestClock.h"

#include "platform/TimerClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace movaran::test {

TestClock::TestClock() {
    if (!UseManualTimerClock())
        ADD_FAILURE() << "a timer was already set: the test clock must come first";
}

TestClock::~TestClock() {
    StopAdvancing();
    if (!UseRealTimerClock())
        ADD_FAILURE() << "a timer was left running on the test clock";
}

ULONGLONG TestClock::Now() const {
    return TimerClockNow();
}

void TestClock::Advance(int ms, int stepMs) {
    while (ms > 0) {
        // A stepMs below 1 counts as 1, so the loop always ends; Advance(250) with steps of 100
        // moves 100, 100, then 50.
        const int step = std::min(ms, std::max(stepMs, 1));
        AdvanceTimerClock(static_cast<UINT>(step));
        ms -= step;
        QCoreApplication::processEvents();
    }
}

void TestClock::KeepAdvancing(int stepMs) {
    m_mover.disconnect();
    QObject::connect(&m_mover, &QTimer::timeout,
                     [stepMs] { AdvanceTimerClock(static_cast<UINT>(stepMs)); });
    m_mover.start(1);
}

void TestClock::StopAdvancing() {
    m_mover.stop();
}

} // namespace movaran::test
