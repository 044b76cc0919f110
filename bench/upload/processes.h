#pragma once
// Starting and ending the benchmark's processes: servers that live for the whole benchmark and
// clients that live for one run.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace upload_bench {

struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env; // NAME=value over this process's environment, later ones winning
};

// A started process. With `report`, the child finds the write end of a pipe as descriptor 3
// (and MOVARAN_BENCH_REPORT_FD=3), and the parent reads it as report_fd. With `cpus`, the
// child and whatever it starts run only on those CPUs; it exits with 126 if that is refused.
struct Child {
    pid_t pid = -1;
    int report_fd = -1;
};
Child spawn(const Command& command, bool report = false, const std::vector<int>& cpus = {});

// The CPUs this process may run on, in ascending order.
std::vector<int> allowed_cpus();
// Keeps the calling thread, and the threads it starts later, on `cpus`.
bool pin_this_thread(const std::vector<int>& cpus);

struct Ended {
    bool exited_zero = false;
    bool in_time = false;
    rusage usage{};
    std::string report; // what the child wrote to its report descriptor
};
// Waits for the child (killing it when `limit` is over) and reads its report.
Ended await(Child& child, std::chrono::milliseconds limit);

// Ends a server with SIGTERM.
void stop(Child& child);

// Something is bound to UDP address:port in this namespace.
bool udp_bound(const char* address, unsigned port);
bool wait_bound(const char* address, unsigned port, std::chrono::milliseconds limit);

// Everything but loopback is absent or down here: the benchmark changes loopback.
bool only_loopback();

std::int64_t monotonic_ns();

} // namespace upload_bench
