#pragma once
// The simulated router as every client of the benchmark meets it.
#include "simulator.h"

#include "platform/WinTypes.h"

#include <cstdint>

// Answers at once and re-sends nothing, so that each run's time is the client's own.
qrv508sim::SimConfig BenchRouter(const char* address);

// The transfer time of the router's transfer number `count` (1 for the first) once it has
// ended, or -1 if it did not complete within ten seconds.
std::int64_t AwaitTransfer(const qrv508sim::Simulator& router, std::uint32_t count);

DWORD HostOrder(const char* address);
