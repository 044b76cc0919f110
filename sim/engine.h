#pragma once

#include "config.h"
#include "login_service.h"
#include "result.h"
#include "tftp_service.h"
#include "unique_fd.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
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
    // A restart after a whole image: planned once its last ACK has left, then gone, then back.
    void plan_restart();
    void restart_step(Clock::time_point now);
    std::optional<Clock::time_point> restart_deadline() const;

    SimConfig config_;
    in_addr address_{};
    SimResult totals_;
    TftpService tftp_;
    LoginService login_;
    UniqueFd wake_;
    std::optional<Clock::time_point> gone_at_;
    std::optional<Clock::time_point> back_at_;
    bool away_ = false;
    std::uint32_t restart_planned_for_ = 0; // the image (by count) whose restart is planned
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

} // namespace qrv508sim
