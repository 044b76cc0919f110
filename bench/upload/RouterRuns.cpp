/*
 * Gives every benchmark client the same simulated router and a way to wait for that router's
 * result. AwaitTransfer polls the result until the numbered transfer has ended. HostOrder turns a
 * dotted address into the host-order form the program's socket calls take.
 */
#include "RouterRuns.h"

#include "tests/support/SimulatedRouter.h"

#include <arpa/inet.h>

#include <chrono>
#include <thread>

qrv508sim::SimConfig BenchRouter(const char* address) {
    return SimulatedRouterAt(address, qrv508sim::Millis(20));
}

std::int64_t AwaitTransfer(const qrv508sim::Simulator& router, std::uint32_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The result is polled every millisecond for up to ten seconds.
    while (std::chrono::steady_clock::now() < deadline) {
        const qrv508sim::SimResult result = router.result();
        // Requiring at least count transfers keeps an earlier finished transfer from being taken
        // for the one awaited.
        if (result.transfers >= count && result.transfer.state != qrv508sim::TransferState::Running)
            return result.transfer.state == qrv508sim::TransferState::Complete
                       ? result.transfer.transfer_us
                       : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

DWORD HostOrder(const char* address) {
    in_addr parsed{};
    ::inet_pton(AF_INET, address, &parsed);
    // An address inet_pton cannot parse leaves 0.
    return ntohl(parsed.s_addr);
}
