#pragma once

#include "config.h"
#include "loss_filter.h"
#include "packet_post.h"
#include "result.h"
#include "write_transfer.h"

#include <memory>
#include <optional>
#include <vector>

namespace qrv508sim {

// UDP port 69: answers the probe and opens a transfer of its own for each write request.
class TftpService {
public:
    TftpService(const SimConfig& config, SimResult& totals);

    bool open(in_addr address, std::string& error);
    // Closes port 69 and the transfer's port; the latest transfer's record stays.
    void close();
    void add_watches(std::vector<int>& fds) const;
    void on_readable(int fd, Clock::time_point now);
    void on_time(Clock::time_point now);
    std::optional<Clock::time_point> next_deadline() const;

    // The latest transfer, if any.
    const WriteTransfer* transfer() const { return transfer_.get(); }
    // A transfer has ended and its port is closed.
    bool transfer_over() const;

private:
    void on_port69(Clock::time_point now);
    void answer_probe(const Datagram& datagram, const tftp::Request& request,
                      Clock::time_point now);
    void start_transfer(const Datagram& datagram, const tftp::Request& request,
                        Clock::time_point now);
    void answer(const Datagram& to, std::vector<std::uint8_t> bytes, Millis delay,
                Clock::time_point now);

    const SimConfig& config_;
    SimResult& totals_;
    in_addr address_{};
    LossFilter loss_;
    PacketPost post_;
    UniqueFd port69_;
    std::unique_ptr<WriteTransfer> transfer_;
};

} // namespace qrv508sim
