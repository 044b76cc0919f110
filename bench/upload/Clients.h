#pragma once
// The clients the benchmark compares. Each returns one transfer time per run, in
// microseconds, as the simulated router measured it (write request in to last ACK out), or an
// empty list when it could not run.
#include <cstdint>
#include <string>
#include <vector>

using Micros = std::vector<std::int64_t>;

// The program's main window, offscreen, started the way the login starts it.
Micros TimeProgram(const char* address, int runs);
// Allocations per DATA packet, counted inside the upload socket's own handlers (first) and
// on the whole UI thread while the transfer runs (second).
struct AllocationFigures {
    double handlers = -1;
    double uiThread = -1;
    std::uint32_t packets = 0;
    std::uint64_t handlerAllocations = 0;
    std::uint32_t handlerCalls = 0;
    std::uint32_t handlerCallsThatAllocated = 0;
};
AllocationFigures CountProgramAllocations(const char* address);

Micros TimeCommand(const char* address, const std::string& command, int runs);
std::string CurlCommand(const std::string& file, const char* address);
std::string AtftpCommand(const std::string& file, const char* address);

// 420 round trips of a 4100-byte datagram and a 4-byte answer between two bare sockets, the
// answering one in another thread (as the router meets the program) or in another process
// (as it meets curl and atftp).
enum class Answering { Thread, Process };
Micros TimeLockStepLimit(const char* address, int runs, Answering where);
