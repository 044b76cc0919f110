/*
 * Sends outgoing datagrams either at once or from a multimap keyed by the time each is due. Each
 * letter passes the loss filter only as it leaves, and its on_sent hook then runs.
 */
#include "packet_post.h"

#include "sockets.h"

namespace qrv508sim {

void PacketPost::post(Letter letter, Clock::duration delay, Clock::time_point now) {
    // Queued letters for the same time leave in the order posted.
    if (delay <= Clock::duration::zero() && waiting_.empty()) {
        deliver(letter, now);
        return;
    }
    // A negative delay counts as zero, and multimap keeps entries with equal keys in insertion
    // order. So a zero-delay letter posted behind waiting ones queues after them and still goes
    // out in the deliver_due call below.
    waiting_.emplace(now + std::max(delay, Clock::duration::zero()), std::move(letter));
    deliver_due(now);
}

std::optional<Clock::time_point> PacketPost::next_due() const {
    if (waiting_.empty())
        return std::nullopt;
    return waiting_.begin()->first;
}

void PacketPost::deliver_due(Clock::time_point now) {
    while (!waiting_.empty() && waiting_.begin()->first <= now) {
        auto node = waiting_.extract(waiting_.begin());
        deliver(node.mapped(), now);
    }
}

void PacketPost::forget(int fd) {
    std::erase_if(waiting_, [fd](const auto& entry) { return entry.second.fd == fd; });
}

void PacketPost::deliver(Letter& letter, Clock::time_point now) {
    if (!loss_.drops(Direction::Out, letter.bytes, letter.random_loss))
        send_datagram(letter.fd, letter.bytes, letter.to, letter.source);
    if (letter.on_sent)
        letter.on_sent(now);
}

} // namespace qrv508sim
