#pragma once

#include "config.h"
#include "packet_post.h"
#include "result.h"
#include "sockets.h"
#include "tftp_wire.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qrv508sim {

// One write of "TROUTER.BIN" on a port of its own: the answer to the request, then an ACK for
// every DATA block, storing each block once.
class WriteTransfer {
public:
    WriteTransfer(const SimConfig& config, PacketPost& post, LossFilter& loss, SimResult& totals,
                  UniqueFd socket, const sockaddr_in& client, const tftp::Request& request,
                  Clock::time_point arrival);
    ~WriteTransfer();
    WriteTransfer(const WriteTransfer&) = delete;
    WriteTransfer& operator=(const WriteTransfer&) = delete;

    void begin(Clock::time_point now);
    void on_readable(Clock::time_point now);
    void on_time(Clock::time_point now);
    std::optional<Clock::time_point> next_deadline() const;

    int fd() const { return socket_.get(); }
    // Nothing is left to do, not even waiting for a repeated last block.
    bool closed() const { return phase_ == Phase::Closed; }
    TransferSummary summary() const;
    TransferState summary_state() const { return summary_.state; }
    const std::vector<std::uint8_t>& image() const { return image_; }
    // When the ACK of the last block first left, once it has.
    std::optional<Clock::time_point> last_ack_sent() const { return last_ack_sent_; }
    // The router goes away: the port closes at once, and a transfer under way is abandoned.
    void close();

private:
    enum class Phase { Receiving, Lingering, Closed };

    void agree_options();
    void on_data(std::span<const std::uint8_t> packet, Clock::time_point now);
    void store_block(std::uint16_t block, std::span<const std::uint8_t> payload,
                     Clock::time_point now);
    void acknowledge(std::uint16_t block, bool last, Clock::time_point now);
    void refuse(std::uint16_t code, std::string_view text, TextForm form, Clock::time_point now);
    void send(std::vector<std::uint8_t> bytes, Millis delay, Clock::time_point now,
              std::function<void(Clock::time_point)> on_sent = {});
    void send_message(const std::string& text, Millis delay, Clock::time_point now);
    Millis answer_delay(std::uint16_t block) const;
    Millis resend_interval() const;
    Millis linger() const;

    const SimConfig& config_;
    PacketPost& post_;
    LossFilter& loss_;
    SimResult& totals_;
    UniqueFd socket_;
    sockaddr_in client_;
    tftp::Request request_;
    Clock::time_point arrival_;

    TransferSummary summary_;
    std::vector<std::uint8_t> image_;
    Phase phase_ = Phase::Receiving;
    std::uint32_t block_size_ = tftp::kDefaultBlockSize;
    bool block_size_agreed_ = true;
    std::uint32_t requested_block_size_ = 0;
    std::optional<std::uint32_t> timeout_seconds_;
    std::uint16_t last_block_ = 0;
    std::vector<std::uint8_t> last_answer_;
    std::optional<Clock::time_point> deadline_;
    Clock::time_point linger_end_{};
    int silent_intervals_ = 0;
    std::optional<Clock::time_point> last_ack_sent_;
};

} // namespace qrv508sim
