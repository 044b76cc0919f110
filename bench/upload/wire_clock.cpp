/*
 * Timestamps TFTP packets on the loopback interface with the kernel's receive time and turns one
 * upload's packets into timings. open attaches a BPF filter to a packet socket bound to lo and
 * starts a capture thread that records each kept packet as an Event, sampling the client's CPU
 * time at two chosen ACKs. A run goes begin_run, set_client once the client has started, then
 * end_run, which waits for the last ACK or an ERROR. events_ is shared with the capture thread
 * under mutex_.
 */
#include "wire_clock.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace upload_bench {

namespace {

// Classic BPF over the IP header (the socket is cooked, so the filter starts there): keeps
// unfragmented UDP datagrams that carry a write request, an ERROR, an OACK, the last DATA, or
// the ACK of the last block or of a block where CPU is sampled.
constexpr std::uint16_t kUdp = 17;
// TFTP opcodes, found in the first two bytes after the 8-byte UDP header. The filter reads the IP
// protocol byte at offset 9 and drops any nonzero fragment offset (0x1fff of the halfword at 6).
// BPF_MSH loads the IP header length into X, so the opcode is at X+8 and the block at X+10;
// keeping returns 64, so at most 64 bytes of a packet reach the socket.
constexpr std::uint16_t kWrq = 2, kData = 3, kAck = 4, kError = 5, kOack = 6;

// Jump offsets count from the next instruction; kDrop is instruction 17, kKeep 18.
const sock_filter kFilter[] = {
    /* 0 */ BPF_STMT(BPF_LD | BPF_B | BPF_ABS, 9),
    /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kUdp, 0, 15),
    /* 2 */ BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6),
    /* 3 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, 0x1fff, 13, 0),
    /* 4 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),
    /* 5 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 8),
    /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kWrq, 11, 0),
    /* 7 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kError, 10, 0),
    /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kOack, 9, 0),
    /* 9 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kData, 0, 2),
    /* 10 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 10),
    /* 11 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLastBlock, 6, 5),
    /* 12 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAck, 0, 4),
    /* 13 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 10),
    /* 14 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLastBlock, 3, 0),
    /* 15 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kCpuFromAck, 2, 0),
    /* 16 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kCpuToAck, 1, 0),
    /* 17 */ BPF_STMT(BPF_RET | BPF_K, 0),
    /* 18 */ BPF_STMT(BPF_RET | BPF_K, 64),
};

std::uint16_t field16(const unsigned char* p) {
    // Reads a big-endian field, the order TFTP and IP headers carry.
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

} // namespace

// Sums the first schedstat field over every thread listed under /proc/<pid>/task, skipping the dot
// entries and any thread whose file cannot be opened or read; returns -1 when the directory is
// missing or no thread was read.
std::int64_t process_cpu_ns(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    DIR* tasks = ::opendir(path);
    if (tasks == nullptr)
        return -1;
    std::int64_t total = 0;
    bool any = false;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char file[320];
        std::snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", static_cast<int>(pid),
                      task->d_name);
        const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char text[96];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        text[n] = '\0';
        // The first field: time spent on a CPU, in nanoseconds.
        total += std::strtoll(text, nullptr, 10);
        any = true;
    }
    ::closedir(tasks);
    return any ? total : -1;
}

WireClock::~WireClock() {
    // The eventfd write wakes the capture thread's poll on its second descriptor, so the thread
    // returns and join does not hang.
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
    }
    if (socket_ >= 0)
        ::close(socket_);
    if (stop_ >= 0)
        ::close(stop_);
}

bool WireClock::open(std::string& error) {
    // Bound to IP on loopback alone, the socket sees packets as they are received and adds
    // nothing to the sending path.
    socket_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (socket_ < 0) {
        error = std::string("packet socket: ") + std::strerror(errno);
        return false;
    }
    const sock_fprog program{static_cast<unsigned short>(std::size(kFilter)),
                             const_cast<sock_filter*>(kFilter)};
    const int on = 1;
    sockaddr_ll where{};
    where.sll_family = AF_PACKET;
    where.sll_protocol = htons(ETH_P_IP);
    where.sll_ifindex = static_cast<int>(::if_nametoindex("lo"));
    if (::setsockopt(socket_, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
        ::setsockopt(socket_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
        where.sll_ifindex == 0 ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        error = std::string("packet socket on lo: ") + std::strerror(errno);
        return false;
    }
    // Whatever arrived between creation and the filter is not ours to time.
    char scrap[64];
    // recv returns -1 once the queue is empty, ending the drain.
    while (::recv(socket_, scrap, sizeof scrap, MSG_DONTWAIT) >= 0) {
    }
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { capture(); });
    return true;
}

void WireClock::capture() {
    // Woken first, so that a CPU sample is taken while the client still waits for the ACK
    // that woke both; where the system refuses, samples merely come later.
    sched_param realtime{};
    // The result is ignored: a refusal leaves the thread at its normal priority.
    realtime.sched_priority = 1;
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &realtime);
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
        // EINTR falls through with revents still zero and loops; any other poll error ends
        // capture.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        unsigned char packet[64];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        iovec part{packet, sizeof packet};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(socket_, &message, MSG_DONTWAIT);
        if (n < 0)
            continue;
        std::int64_t ns = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec at;
                std::memcpy(&at, CMSG_DATA(c), sizeof at);
                // The stamp is taken at receipt; only differences between stamps are used, so the
                // clock's epoch cancels.
                ns = at.tv_sec * 1000000000LL + at.tv_nsec;
            }
        // The IP header length is its low four bits in 32-bit words: 5 gives 20 bytes, putting
        // opcode and block at 28 and 30, so at least 32 bytes must be present.
        const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
        if (ns < 0 || static_cast<std::size_t>(n) < header + 12)
            continue;
        Event event{ns, field16(packet + header + 8), field16(packet + header + 10),
                    static_cast<std::uint16_t>(field16(packet + header + 4) - 8), -1};
        if (event.opcode == kAck && (event.block == kCpuFromAck || event.block == kCpuToAck))
            if (const pid_t client = client_.load(); client > 0)
                event.client_cpu_ns = process_cpu_ns(client);
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
}

void WireClock::begin_run() {
    // client_ is reset before the clear, so packets from here on carry no CPU sample until
    // set_client.
    client_ = 0;
    std::lock_guard lock(mutex_);
    events_.clear();
}

void WireClock::set_client(pid_t client) {
    client_ = client;
}

WireRun WireClock::end_run(std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::vector<Event> events;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // A copy is taken under the lock so the scan below does not hold up the capture
            // thread.
            events = events_;
        }
        const bool ended = std::any_of(events.begin(), events.end(), [](const Event& e) {
            return (e.opcode == kAck && e.block == kLastBlock) || e.opcode == kError;
        });
        // Stops at the last block's ACK or an ERROR, or at the deadline with whatever arrived; the
        // list is polled every millisecond.
        if (ended || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client_ = 0;

    WireRun run;
    // For WRQ, ERROR and OACK the block is ignored and the first packet of that opcode is
    // returned.
    const auto first = [&](std::uint16_t opcode, std::uint16_t block) -> const Event* {
        for (const Event& e : events)
            if (e.opcode == opcode &&
                (opcode == kWrq || opcode == kError || opcode == kOack || e.block == block))
                return &e;
        return nullptr;
    };
    const Event* request = first(kWrq, 0);
    const Event* last_data = first(kData, kLastBlock);
    const Event* last_ack = first(kAck, kLastBlock);
    const Event* cpu_from = first(kAck, kCpuFromAck);
    const Event* cpu_to = first(kAck, kCpuToAck);
    // Checks run in this order; the first that fails sets fault and returns before any timing is
    // set.
    if (first(kError, 0) != nullptr)
        run.fault = "an ERROR packet";
    else if (request == nullptr)
        run.fault = "no write request seen";
    else if (last_data == nullptr || last_ack == nullptr)
        run.fault = "no last block acknowledged";
    else if (std::count_if(events.begin(), events.end(),
                           [](const Event& e) { return e.opcode == kWrq; }) != 1)
        run.fault = "more than one write request";
    else if (last_data->payload_bytes != 4 + kLastDataBytes)
        run.fault = "block " + std::to_string(kLastBlock) + " of " +
                    std::to_string(last_data->payload_bytes - 4) + " bytes: not 4096-byte blocks";
    if (!run.fault.empty())
        return run;
    run.span_ns = last_ack->ns - request->ns;
    if (const Event* oack = first(kOack, 0); oack != nullptr)
        run.to_oack_ns = oack->ns - request->ns;
    // Without both CPU ACKs only the span and the OACK timing are filled.
    if (cpu_from == nullptr || cpu_to == nullptr)
        return run;
    run.to_cpu_from_ns = cpu_from->ns - request->ns;
    run.steady_ns = cpu_to->ns - cpu_from->ns;
    run.to_end_ns = last_ack->ns - cpu_to->ns;
    if (cpu_from->client_cpu_ns >= 0 && cpu_to->client_cpu_ns >= 0)
        run.cpu_ns_per_block =
            static_cast<double>(cpu_to->client_cpu_ns - cpu_from->client_cpu_ns) /
            (kCpuToAck - kCpuFromAck);
    return run;
}

} // namespace upload_bench
