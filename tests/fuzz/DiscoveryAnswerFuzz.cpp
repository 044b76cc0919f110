// The search's reading of one answer, through the real discovery socket on loopback: an ERROR
// 65535 finds its sender, another ERROR is "no matching", DATA, ACK and OACK get the "Ready"
// packet, anything else nothing; every datagram, however long, is read once.
#include "FuzzSupport.h"

#include "net/DiscoverySocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

using namespace movaran::fuzz;

namespace {

// Two fixed loopback addresses, so the router's address in the expected log line never changes;
// binding the router's address needs the test namespace, as its failure message says.
constexpr const char* kSearcher = "127.0.9.1";
constexpr const char* kRouter = "127.0.9.2";

// Makes the protected OnReceive callable, so each datagram is handled synchronously instead of by
// the event loop.
class Searcher : public CDiscoverySocket {
public:
    using CDiscoverySocket::OnReceive;
};

struct Bench {
    // Built once per process through the static in LLVMFuzzerTestOneInput. Its sockets serve every
    // input, so each input must leave no datagram queued for the next one.
    Bench() {
        EnsureApplication();
        searcher.m_pOwner = &owner;
        const long events = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
        if (!searcher.Create(0, SOCK_DGRAM, events, kSearcher))
            Fail("Create", "no socket on " + std::string(kSearcher), __FILE__, __LINE__);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // Create got port 0, so the system chose the port; getsockname reads it back so the router
        // socket can send to it.
        getsockname(searcher, reinterpret_cast<sockaddr*>(&local), &length);
        to = local;
        router = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        inet_pton(AF_INET, kRouter, &at.sin_addr);
        if (bind(router, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            Fail("bind", std::string(kRouter) + ": run inside the test namespace", __FILE__,
                 __LINE__);
        inet_pton(AF_INET, kRouter, &routerAddress);
    }
    Searcher searcher;
    RecordingOwner owner;
    sockaddr_in to{};
    int router = -1;
    in_addr routerAddress{};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bench bench;
    // Larger inputs are skipped, which keeps the datagram under the largest UDP payload IPv4 can
    // carry.
    if (size > 65000)
        return 0;
    // The search window is open.
    if (bench.searcher.m_timer.m_nTimerId == 0)
        bench.searcher.m_timer.Start(60000, TRUE);
    // Clears the records and begins a fresh attempt, so each input's reports are counted alone.
    bench.owner.Forget();
    if (sendto(bench.router, data, size, 0, reinterpret_cast<const sockaddr*>(&bench.to),
               sizeof bench.to) != static_cast<ssize_t>(size))
        return 0;
    // One call only: the peek below checks that this single call consumed the whole datagram,
    // however long it was.
    bench.searcher.OnReceive(0);
    FUZZ_CHECK(bench.owner.attempt.GetLateReports() == 0, "a report after the attempt ended");

    const auto byteAt = [&](std::size_t at) -> unsigned { return at < size ? data[at] : 0; };
    // Missing bytes read as 0, so a one-byte input 0x05 gives opcode 0x0500, not 5.
    const unsigned opcode = byteAt(0) << 8 | byteAt(1);
    const unsigned code = byteAt(2) << 8 | byteAt(3);
    char answer[64];
    // The router socket is nonblocking, so with no reply recv returns -1 at once instead of
    // waiting.
    const ssize_t answered = recv(bench.router, answer, sizeof answer, 0);
    char left[1];
    FUZZ_CHECK(recv(bench.searcher, left, sizeof left, MSG_DONTWAIT | MSG_PEEK) < 0,
               "the datagram was not read, or read twice");

    // Opcode 5 with code 0xFFFF is a find: one address, one log line, and the timer stopped.
    if (opcode == 5 && code == 0xFFFF) {
        FUZZ_CHECK(bench.owner.found.size() == 1 &&
                       bench.owner.found[0] == bench.routerAddress.s_addr,
                   "the router was not shown");
        FUZZ_CHECK(bench.owner.lines == std::vector<std::string>{"127.0.9.2 have been found."},
                   "log");
        FUZZ_CHECK(bench.searcher.m_timer.m_nTimerId == 0, "the search goes on after a find");
    } else if (opcode == 5) {
        FUZZ_CHECK(bench.owner.found.empty(), "a router found in another code");
        FUZZ_CHECK(bench.owner.lines == std::vector<std::string>{"127.0.9.2 no matching."}, "log");
        FUZZ_CHECK(bench.searcher.m_timer.m_nTimerId != 0, "the search ended");
    } else {
        FUZZ_CHECK(bench.owner.found.empty() && bench.owner.lines.empty(), "something shown");
        FUZZ_CHECK(bench.searcher.m_timer.m_nTimerId != 0, "the search ended");
    }
    FUZZ_CHECK(bench.owner.texts.empty() && bench.owner.restores == 0, "other reports");
    if (opcode == 3 || opcode == 4 || opcode == 6) {
        // Ten bytes: opcode 5, code 0, then "Ready" and its NUL.
        FUZZ_CHECK(answered == 10 && std::string(answer, 10) == std::string("\0\5\0\0Ready\0", 10),
                   "no Ready packet");
    } else {
        FUZZ_CHECK(answered < 0, "an answer to opcode " + std::to_string(opcode));
    }
    return 0;
}
