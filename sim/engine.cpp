/*
 * Runs the simulated router's TFTP and login services on one thread and schedules its restart
 * after a whole image. open resolves the bind address and opens both services. run then loops:
 * under the mutex it gathers the services' sockets and the earliest TFTP, login or restart
 * deadline, polls them together with the wake eventfd without holding the lock, then handles ready
 * sockets and timers under the lock again. After each round it moves the router toward gone and
 * back, and notifies changed_ so that wait_for_transfer can recheck. Other threads read results
 * and the image through the same mutex.
 */
#include "engine.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qrv508sim {

// If eventfd fails, wake_ is left empty; open reports that rather than the constructor.
Engine::Engine(SimConfig config)
    : config_(std::move(config)), tftp_(config_, totals_), login_(config_, totals_.login),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

bool Engine::open(std::string& error) {
    if (!wake_) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return false;
    }
    // any_address ignores the configured text address and binds INADDR_ANY.
    if (config_.any_address) {
        address_.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, config_.address.c_str(), &address_) != 1) {
        error = "not an IPv4 address: " + config_.address;
        return false;
    }
    // Login is only opened once TFTP has opened, and error holds the message of the first failure.
    return tftp_.open(address_, error) && login_.open(address_, error);
}

void Engine::plan_restart() {
    const WriteTransfer* transfer = tftp_.transfer();
    // Plans at most one restart per image. restart_planned_for_ holds the image count already
    // planned, so nothing changes on a repeat call, while a restart is pending, or while the
    // router is away. After the first image it becomes 1, and only a second image (count 2) plans
    // again.
    if (!config_.restarts() || away_ || gone_at_ || !transfer || !transfer->last_ack_sent() ||
        restart_planned_for_ == totals_.images)
        return;
    restart_planned_for_ = totals_.images;
    // gone_after defaults to zero, so with only never_back set the router leaves as soon as the
    // last ACK has gone out.
    gone_at_ = *transfer->last_ack_sent() + config_.gone_after.value_or(Millis{0});
}

void Engine::restart_step(Clock::time_point now) {
    if (gone_at_ && now >= *gone_at_) {
        gone_at_.reset();
        tftp_.close();
        login_.close();
        away_ = true;
        ++totals_.restarts;
        // With never_back, back_at_ stays empty and the router stays away until the engine stops.
        if (!config_.never_back)
            back_at_ = now + config_.back_after;
    }
    if (back_at_ && now >= *back_at_) {
        std::string error;
        if (tftp_.open(address_, error) && login_.open(address_, error)) {
            back_at_.reset();
            away_ = false;
            return;
        }
        // The address may still be held for a moment: try again shortly.
        tftp_.close();
        login_.close();
        back_at_ = now + Millis{100};
    }
}

// At most one of the two is pending, because gone_at_ is cleared before back_at_ is set.
std::optional<Clock::time_point> Engine::restart_deadline() const {
    return gone_at_ ? gone_at_ : back_at_;
}

void Engine::request_stop() noexcept {
    // Writing 1 makes the eventfd readable, which ends the poll in run; the write result is
    // discarded.
    const std::uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
}

void Engine::run(bool stop_after_transfer) {
    // Poll runs without the lock, so result, image and wait_for_transfer are not blocked while the
    // loop sleeps.
    std::vector<pollfd> fds;
    for (;;) {
        std::vector<std::pair<int, short>> watches;
        std::optional<Clock::time_point> deadline;
        {
            std::lock_guard lock(mutex_);
            // This is checked before every poll, so the loop ends on the first round after
            // transfer_over turns true.
            if (stop_after_transfer && tftp_.transfer_over())
                return;
            std::vector<int> tftp_fds;
            tftp_.add_watches(tftp_fds);
            for (int fd : tftp_fds)
                watches.emplace_back(fd, POLLIN);
            login_.add_watches(watches);
            deadline = tftp_.next_deadline();
            for (auto other : {login_.next_deadline(), restart_deadline()})
                if (other && (!deadline || *other < *deadline))
                    deadline = other;
        }
        fds.clear();
        // The wake fd is always at index 0; the stop check and the dispatch loop starting at 1
        // rely on this.
        fds.push_back({wake_.get(), POLLIN, 0});
        for (auto [fd, events] : watches)
            fds.push_back({fd, events, 0});

        // -1 waits with no timeout when no service has a deadline; a deadline already past gives
        // 0. For example, 2.3 ms left rounds up to 3.
        int timeout_ms = -1;
        if (deadline) {
            const auto left = *deadline - Clock::now();
            // Rounded up, so that the loop never wakes just before a deadline and spins.
            timeout_ms = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        // On EINTR, for example after the signal handler ran, the loop goes on to the wake check.
        if (::poll(fds.data(), fds.size(), timeout_ms) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            return;

        std::lock_guard lock(mutex_);
        // One time stamp serves the whole round, so every service sees the same now.
        const Clock::time_point now = Clock::now();
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            // Each service handles only the sockets it still owns.
            tftp_.on_readable(fds[i].fd, now);
            login_.on_ready(fds[i].fd, fds[i].revents, now);
        }
        // Timers run on every round, whether poll woke for a socket or for a deadline.
        tftp_.on_time(now);
        login_.on_time(now);
        // plan_restart runs before restart_step, so a gone_after of zero can take the router away
        // in the same round.
        plan_restart();
        restart_step(now);
        changed_.notify_all();
    }
}

SimResult Engine::result() const {
    std::lock_guard lock(mutex_);
    return result_locked();
}

// The caller must hold mutex_. A transfer summary is added only once a transfer exists.
SimResult Engine::result_locked() const {
    SimResult result = totals_;
    if (const WriteTransfer* transfer = tftp_.transfer())
        result.transfer = transfer->summary();
    return result;
}

std::vector<std::uint8_t> Engine::image() const {
    std::lock_guard lock(mutex_);
    const WriteTransfer* transfer = tftp_.transfer();
    return transfer ? transfer->image() : std::vector<std::uint8_t>{};
}

bool Engine::transfer_ended_locked() const {
    const WriteTransfer* transfer = tftp_.transfer();
    return transfer && transfer->summary_state() != TransferState::Running;
}

bool Engine::wait_for_transfer(Millis timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is rechecked on each notify, which run sends after every round.
    return changed_.wait_for(lock, timeout, [this] { return transfer_ended_locked(); });
}

} // namespace qrv508sim
