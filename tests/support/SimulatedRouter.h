#pragma once
// The simulated router as the end-to-end tests and the benchmarks start it.
#include "simulator.h"
#include "tests/support/RouterLoginText.h"

#include <string>

// A router that never resends on its own, so that every block the program sends shows, and
// that lingers after the last ACK only as long as given.
inline qrv508sim::SimConfig SimulatedRouterAt(const char* address,
                                              qrv508sim::Millis linger = qrv508sim::Millis(200)) {
    qrv508sim::SimConfig config;
    config.address = address;
    config.resend = false;
    config.linger = linger;
    return config;
}
