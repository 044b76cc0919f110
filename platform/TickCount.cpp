/*
 * Milliseconds since steady_clock's epoch; only differences between calls mean anything.
 */
#include "platform/TickCount.h"

#include <chrono>

ULONGLONG GetTickCount64() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
