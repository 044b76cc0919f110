/*
 * Serves TFTP on port 69. Each readable burst is drained, passed through the inbound loss filter,
 * and sorted into client ERROR reports, read-request probes, or write requests for the one file
 * name served. A write request opens a WriteTransfer on a fresh socket. Answers from port 69 go
 * through the shared PacketPost, and the owner drives the service by watching the fds from
 * add_watches, calling on_readable and on_time, and waking by next_deadline.
 */
#include "tftp_service.h"

namespace qrv508sim {

namespace {

constexpr const char* kFileName = "TROUTER.BIN";

} // namespace

TftpService::TftpService(const SimConfig& config, SimResult& totals)
    : config_(config), totals_(totals), loss_(config), post_(loss_) {}

bool TftpService::open(in_addr address, std::string& error) {
    address_ = address;
    port69_ = open_udp(address, config_.tftp_port, config_.any_address, error);
    return static_cast<bool>(port69_);
}

void TftpService::close() {
    if (port69_) {
        // Letters still queued for port 69 are dropped before the socket closes, so none is sent
        // later on a closed descriptor.
        post_.forget(port69_.get());
        port69_.reset();
    }
    if (transfer_)
        transfer_->close();
}

void TftpService::add_watches(std::vector<int>& fds) const {
    if (port69_)
        fds.push_back(port69_.get());
    if (transfer_ && !transfer_->closed())
        fds.push_back(transfer_->fd());
}

void TftpService::on_readable(int fd, Clock::time_point now) {
    if (fd == port69_.get())
        on_port69(now);
    else if (transfer_ && !transfer_->closed() && fd == transfer_->fd())
        transfer_->on_readable(now);
}

void TftpService::on_time(Clock::time_point now) {
    post_.deliver_due(now);
    if (transfer_)
        transfer_->on_time(now);
}

std::optional<Clock::time_point> TftpService::next_deadline() const {
    std::optional<Clock::time_point> next = post_.next_due();
    if (transfer_) {
        // Takes the earlier of the post's next queued letter and the transfer's own deadline. An
        // empty result means nothing is timed.
        if (auto own = transfer_->next_deadline(); own && (!next || *own < *next))
            next = own;
    }
    return next;
}

bool TftpService::transfer_over() const {
    return transfer_ && transfer_->closed();
}

void TftpService::on_port69(Clock::time_point now) {
    while (auto datagram = receive_datagram(port69_.get())) {
        if (loss_.drops(Direction::In, datagram->bytes, false))
            continue;
        const std::uint16_t opcode = tftp::field16(datagram->bytes, 0);
        if (opcode == tftp::Error) {
            const std::uint16_t code = tftp::field16(datagram->bytes, 2);
            const std::string text = tftp::error_text(datagram->bytes);
            // A code-0 ERROR whose text is exactly "Ready" is only counted. Every other ERROR
            // arriving here overwrites client_error, with to_server_port set.
            if (code == 0 && text == "Ready")
                ++totals_.ready_packets;
            else
                totals_.client_error = {true, code, text, true};
            continue;
        }
        if (opcode != tftp::Rrq && opcode != tftp::Wrq)
            continue;
        auto request = tftp::parse_request(datagram->bytes);
        if (!request) {
            answer(*datagram, tftp::make_error(4, "Malformed request"), Millis{0}, now);
        } else if (request->filename != kFileName) {
            answer(*datagram,
                   tftp::make_error(opcode == tftp::Rrq ? 1 : 2,
                                    opcode == tftp::Rrq ? "File not found" : "Access violation"),
                   Millis{0}, now);
        } else if (request->mode != "octet") {
            answer(*datagram, tftp::make_error(4, "Only octet mode is served"), Millis{0}, now);
        } else if (opcode == tftp::Rrq) {
            answer_probe(*datagram, *request, now);
        } else {
            start_transfer(*datagram, *request, now);
        }
    }
}

void TftpService::answer_probe(const Datagram& datagram, const tftp::Request&,
                               Clock::time_point now) {
    ++totals_.probes;
    static const std::uint8_t kDataBytes[] = {'Q', 'R', 'V', '5', '0', '8'};
    std::vector<std::uint8_t> bytes;
    switch (config_.probe_answer) {
    case ProbeAnswer::RouterError:
        bytes = tftp::make_error(tftp::kRouterMessage, config_.probe_text);
        break;
    case ProbeAnswer::OtherError:
        bytes = tftp::make_error(config_.probe_error_code, config_.probe_text);
        break;
    case ProbeAnswer::Data:
        bytes = tftp::make_data(1, kDataBytes);
        break;
    case ProbeAnswer::Ack:
        bytes = tftp::make_ack(0);
        break;
    case ProbeAnswer::Oack:
        bytes = tftp::make_oack({{"blksize", "512"}});
        break;
    case ProbeAnswer::None:
        return;
    }
    answer(datagram, std::move(bytes), config_.probe_delay, now);
}

void TftpService::start_transfer(const Datagram& datagram, const tftp::Request& request,
                                 Clock::time_point now) {
    std::string error;
    // Binds to the address the request reached when IP_PKTINFO reported one, and otherwise to the
    // service address. Port 0 lets the kernel pick the transfer's port.
    const in_addr local = datagram.local.value_or(address_);
    UniqueFd socket = open_udp(local, 0, false, error);
    if (!socket) {
        answer(datagram, tftp::make_error(0, "No port for the transfer"), Millis{0}, now);
        return;
    }
    // A new request replaces the transfer before it, finished or not: one image is kept.
    transfer_.reset();
    ++totals_.transfers;
    transfer_ = std::make_unique<WriteTransfer>(config_, post_, loss_, totals_, std::move(socket),
                                                datagram.from, request, now);
    transfer_->begin(now);
}

void TftpService::answer(const Datagram& to, std::vector<std::uint8_t> bytes, Millis delay,
                         Clock::time_point now) {
    PacketPost::Letter letter;
    letter.fd = port69_.get();
    letter.bytes = std::move(bytes);
    letter.to = to.from;
    letter.source = to.local;
    // Answers from port 69 pass the loss filter with random_loss off. Setting source makes them
    // leave from the address the request reached.
    letter.random_loss = false;
    post_.post(std::move(letter), delay, now);
}

} // namespace qrv508sim
