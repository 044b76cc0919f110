#pragma once

#include "loss_filter.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qrv508sim {

using Clock = std::chrono::steady_clock;

// Outgoing datagrams, sent at once or after a delay, each passing the loss filter when it leaves.
class PacketPost {
public:
    struct Letter {
        int fd = -1;
        std::vector<std::uint8_t> bytes;
        sockaddr_in to{};
        std::optional<in_addr> source;
        bool random_loss = true;
        std::function<void(Clock::time_point)> on_sent; // also when the network lost it
    };

    explicit PacketPost(LossFilter& loss) : loss_(loss) {}

    void post(Letter letter, Clock::duration delay, Clock::time_point now);
    std::optional<Clock::time_point> next_due() const;
    void deliver_due(Clock::time_point now);
    // The socket is about to close: what waits for it is never sent.
    void forget(int fd);

private:
    void deliver(Letter& letter, Clock::time_point now);

    LossFilter& loss_;
    std::multimap<Clock::time_point, Letter> waiting_;
};

} // namespace qrv508sim
