#pragma once
// The program's upload inside this process, for what only this process can see: the heap
// allocations of the upload's handlers.
#include <cstdint>

// Allocations per DATA packet, counted inside the upload socket's own handlers (first) and
// on the whole UI thread while the transfer runs (second).
struct AllocationFigures {
    double handlers = -1;
    double uiThread = -1;
    std::uint32_t packets = 0;
    std::uint64_t handlerAllocations = 0;
    std::uint32_t handlerCalls = 0;
    std::uint32_t handlerCallsThatAllocated = 0;
    std::uint32_t lastAllocatingCall = 0; // its number among the calls, 1 for the first
    // On the whole UI thread from the second handler call to the start of the last one.
    std::uint64_t betweenFirstAndLast = 0;
};
AllocationFigures CountProgramAllocations(const char* address);
