#pragma once

#include "config.h"
#include "login_service.h"
#include "result.h"
#include "tftp_service.h"
#include "unique_fd.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qrv508sim {

// The router's services on one thread: a poll loop over the TFTP and login sockets.
class Engine {
public:
    explicit Engine(SimConfig config);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Binds every socket; the router is reachable once this returns true.
    bool open(std::string& error);
    // Serves until `request_stop`, or, with `stop_after_transfer`, until a transfer has ended.
    void run(bool stop_after_transfer);
    // Safe from a signal handler and from any thread.
    void request_stop() noexcept;

    SimResult result() const;
    std::vector<std::uint8_t> image() const;
    // Until the latest transfer is no longer running; false when the time ran out first.
    bool wait_for_transfer(Millis timeout) const;

private:
    SimResult result_locked() const;
    bool transfer_ended_locked() const;

    SimConfig config_;
    SimResult totals_;
    TftpService tftp_;
    LoginService login_;
    UniqueFd wake_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

} // namespace qrv508sim
