#pragma once
// One clock for every client: the kernel's receive timestamps of the TFTP packets that mark a
// transfer's span on the loopback device, taken by a packet socket that sees only those few
// packets (a filter in the kernel drops the rest), so that timing costs the transfer nothing
// that differs between clients.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace upload_bench {

// 1,720,313 bytes in blocks of 4096: block 420 is the last, 4089 bytes long.
inline constexpr std::uint16_t kLastBlock = 420;
inline constexpr std::uint16_t kLastDataBytes = 4089;
// CPU is sampled between these ACKs, well inside the steady lock-step.
inline constexpr std::uint16_t kCpuFromAck = 20;
inline constexpr std::uint16_t kCpuToAck = 400;

struct WireRun {
    std::int64_t span_ns = -1;    // write request's arrival to the last ACK's arrival
    double cpu_ns_per_block = -1; // the client's CPU (all threads, user + system)
    std::string fault;            // empty when the run counts
    // Where the span went: from the write request to the OACK (-1 where the server answers
    // with ACK 0) and to ACK kCpuFromAck, the steady blocks up to ACK kCpuToAck, and from
    // there to the last ACK.
    std::int64_t to_oack_ns = -1;
    std::int64_t to_cpu_from_ns = -1;
    std::int64_t steady_ns = -1;
    std::int64_t to_end_ns = -1;
};

class WireClock {
public:
    WireClock() = default;
    ~WireClock();
    WireClock(const WireClock&) = delete;
    WireClock& operator=(const WireClock&) = delete;

    bool open(std::string& error);
    // Forgets what was seen; the CPU of `client` is sampled from now on (0: nobody yet).
    void begin_run();
    void set_client(pid_t client);
    // What the packets of the run say, once its last ACK has been seen or `patience` is over.
    WireRun end_run(std::chrono::milliseconds patience);

private:
    struct Event {
        std::int64_t ns;
        std::uint16_t opcode;
        std::uint16_t block;
        std::uint16_t payload_bytes;
        std::int64_t client_cpu_ns; // sampled at ACKs kCpuFromAck and kCpuToAck, else -1
    };

    void capture();

    int socket_ = -1;
    int stop_ = -1;
    std::thread thread_;
    std::atomic<pid_t> client_{0};
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// CPU time of every thread of a process, in nanoseconds, as the scheduler accounts it; -1 if
// the process cannot be read.
std::int64_t process_cpu_ns(pid_t pid);

} // namespace upload_bench
