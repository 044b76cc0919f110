/*
 * Plays the router's side of one TFTP write: the request is answered with an OACK or ACK 0, each
 * in-order DATA block is appended to an in-memory image and acknowledged, and a block shorter than
 * the block size ends it. Outgoing packets go through the shared PacketPost with configured
 * delays, incoming ones through the LossFilter, and SimConfig switches on deviations such as early
 * errors, duplicate ACKs, extra router messages and resends. After construction, begin is called
 * once, then on_readable whenever the socket is readable and on_time at or after next_deadline.
 * Phase moves from Receiving to Lingering to Closed; while lingering, the socket stays open to
 * answer a repeated last block.
 */
#include "write_transfer.h"

#include "sha256.h"

#include <algorithm>

namespace qrv508sim {

namespace {

// No image of this router comes near it; it keeps a runaway client from exhausting memory.
constexpr std::size_t kMaxImageBytes = 64u << 20;
// The lowest blksize taken from a request or an answer, as in RFC 2348, whose range is 8 to 65464.
constexpr std::uint32_t kMinBlockSize = 8;
// Used only when neither the config nor an agreed timeout option gives a resend interval.
constexpr Millis kDefaultResendInterval{5000};

// Agreed keeps what negotiation produced; Omit drops the option from the answer; Value replaces it
// or, if the client never asked for it, appends it, so the answer can state an option the request
// lacked.
void apply_override(tftp::Options& options, const std::string& name, const OackOverride& how) {
    auto it = std::ranges::find(options, name, &std::pair<std::string, std::string>::first);
    switch (how.kind) {
    case OackOverride::Kind::Agreed:
        break;
    case OackOverride::Kind::Omit:
        if (it != options.end())
            options.erase(it);
        break;
    case OackOverride::Kind::Value:
        if (it != options.end())
            it->second = how.value;
        else
            options.emplace_back(name, how.value);
        break;
    }
}

// The pointer points into options and is valid only until that vector changes.
const std::string* find_option(const tftp::Options& options, const std::string& name) {
    auto it = std::ranges::find(options, name, &std::pair<std::string, std::string>::first);
    return it == options.end() ? nullptr : &it->second;
}

} // namespace

WriteTransfer::WriteTransfer(const SimConfig& config, PacketPost& post, LossFilter& loss,
                             SimResult& totals, UniqueFd socket, const sockaddr_in& client,
                             const tftp::Request& request, Clock::time_point arrival)
    : config_(config), post_(post), loss_(loss), totals_(totals), socket_(std::move(socket)),
      client_(client), request_(request), arrival_(arrival) {
    // Only refuse, store_block and the abandon paths move the state on from Running.
    summary_.state = TransferState::Running;
    summary_.client = to_string(client);
}

// The body runs before the UniqueFd member is destroyed, so the post forgets the descriptor while
// it is still open.
WriteTransfer::~WriteTransfer() {
    if (socket_)
        post_.forget(socket_.get());
}

void WriteTransfer::begin(Clock::time_point now) {
    // An error_at of 0 refuses the request itself, so no OACK or ACK 0 is ever sent.
    if (config_.error_at == 0) {
        refuse(config_.error_code, config_.error_text, config_.error_form, now);
        return;
    }
    agree_options();
    // Kept in last_answer_ so on_time can repeat it while no DATA arrives.
    last_answer_ =
        summary_.answered_with_ack0 ? tftp::make_ack(0) : tftp::make_oack(summary_.options);
    send(last_answer_, answer_delay(0), now);
    // The second copy gets the same delay as the first.
    if (config_.oack_twice)
        send(last_answer_, answer_delay(0), now);
    if (config_.message_at.contains(0))
        send_message(config_.message_text, answer_delay(0), now);
    deadline_ = now + resend_interval();
}

// Example: a request with blksize 1468, timeout 3 and a config max_blksize of 1024 gives agreed
// options blksize 1024 and timeout 3. A blksize that fails parsing is skipped as if never asked
// for, and any option other than these three is dropped.
void WriteTransfer::agree_options() {
    tftp::Options agreed;
    bool blksize_requested = false;
    for (const auto& [name, value] : request_.options) {
        if (name == "blksize") {
            auto size = tftp::parse_number(value, kMinBlockSize, UINT32_MAX);
            if (!size)
                continue;
            blksize_requested = true;
            // Remembered so that, if the answer states no blksize, the first block can still be
            // judged against what the client asked for.
            requested_block_size_ = std::min(*size, config_.max_blksize);
            agreed.emplace_back(name, std::to_string(requested_block_size_));
        } else if (name == "timeout") {
            if (auto seconds = tftp::parse_number(value, 1, 255)) {
                timeout_seconds_ = *seconds;
                agreed.emplace_back(name, std::to_string(*seconds));
            }
        } else if (name == "tsize") {
            if (auto size = tftp::parse_number(value, 0, UINT32_MAX))
                agreed.emplace_back(name, std::to_string(*size));
        }
    }
    apply_override(agreed, "blksize", config_.oack_blksize);
    apply_override(agreed, "timeout", config_.oack_timeout);
    // An option removed by an override still gets an OACK, even an empty one: with blksize as the
    // only request and oack_blksize set to Omit, agreed ends up empty but omitted is true, so no
    // ACK 0 is sent.
    const bool omitted = config_.oack_blksize.kind == OackOverride::Kind::Omit ||
                         config_.oack_timeout.kind == OackOverride::Kind::Omit;
    summary_.answered_with_ack0 = config_.ack0 || (agreed.empty() && !omitted);
    if (summary_.answered_with_ack0)
        agreed.clear();
    summary_.options = agreed;

    // The block size follows the answer as sent, not the request: an override value outside 8 to
    // 65464, or not a number, falls back to 512.
    const std::string* stated_size = find_option(agreed, "blksize");
    auto size = stated_size ? tftp::parse_number(*stated_size, kMinBlockSize, 65464) : std::nullopt;
    block_size_ = size.value_or(tftp::kDefaultBlockSize);
    // A client told nothing about its block size may keep the one it asked for.
    block_size_agreed_ = size || !blksize_requested;

    // If the answer states no timeout, timeout_seconds_ keeps the value set from the request in
    // the loop above, even when ACK 0 was sent.
    const std::string* stated_timeout = find_option(agreed, "timeout");
    if (auto seconds = stated_timeout ? tftp::parse_number(*stated_timeout, 1, 255) : std::nullopt)
        timeout_seconds_ = *seconds;
}

void WriteTransfer::on_readable(Clock::time_point now) {
    // Drains every queued datagram; the socket is released only after the loop, once the transfer
    // has closed.
    while (socket_) {
        auto datagram = receive_datagram(socket_.get());
        if (!datagram)
            return;
        if (loss_.drops(Direction::In, datagram->bytes, true))
            continue;
        // A datagram from any other address or port gets ERROR 5 from this socket and leaves the
        // transfer untouched.
        if (!same_endpoint(datagram->from, client_)) {
            send_datagram(socket_.get(), tftp::make_error(5, "Unknown transfer ID"),
                          datagram->from);
            continue;
        }
        switch (tftp::field16(datagram->bytes, 0)) {
        case tftp::Data:
            on_data(datagram->bytes, now);
            break;
        case tftp::Error:
            // Recorded in the shared totals; after a completed transfer an ERROR closes the port
            // but leaves the state Complete.
            totals_.client_error = {true, tftp::field16(datagram->bytes, 2),
                                    tftp::error_text(datagram->bytes), false};
            if (phase_ == Phase::Receiving)
                summary_.state = TransferState::Abandoned;
            phase_ = Phase::Closed;
            break;
        // Anything other than DATA or ERROR, such as a repeated request to this port, is ignored.
        default:
            break;
        }
    }
    if (phase_ == Phase::Closed && socket_) {
        post_.forget(socket_.get());
        socket_.reset();
    }
}

void WriteTransfer::on_data(std::span<const std::uint8_t> packet, Clock::time_point now) {
    // A refused transfer lingers with state Refused, so DATA arriving after the error is dropped.
    if (packet.size() < 4 || phase_ == Phase::Closed || summary_.state == TransferState::Refused)
        return;
    const std::uint16_t block = tftp::field16(packet, 2);
    // Any well-formed DATA, repeats included, counts as the client being alive for the resend
    // limit.
    silent_intervals_ = 0;
    // The cast wraps the expected number, so block 0 follows block 65535; with nothing stored yet,
    // last_block_ is 0 and block 1 is expected.
    if (phase_ == Phase::Receiving && block == static_cast<std::uint16_t>(last_block_ + 1)) {
        store_block(block, packet.subspan(4), now);
        return;
    }
    // A repeat of the last stored block is ACKed again with that block's delay; this is also how a
    // lingering transfer answers a client whose last ACK was lost. The deadline is re-armed only
    // while receiving, so the linger end does not move.
    if (summary_.blocks > 0 && block == last_block_) {
        ++summary_.retransmissions;
        send(tftp::make_ack(block), answer_delay(block), now);
        if (phase_ == Phase::Receiving)
            deadline_ = now + resend_interval();
        return;
    }
    // The distance is taken modulo 65536: with last_block_ 10, block 7 gives 3 and counts as a
    // duplicate, while block 12 gives 65534 and counts as unexpected, as does any block before the
    // first is stored.
    const auto behind = static_cast<std::uint16_t>(last_block_ - block);
    if (summary_.blocks > 0 && behind < 0x8000)
        ++summary_.duplicates;
    else
        ++summary_.unexpected;
}

void WriteTransfer::store_block(std::uint16_t block, std::span<const std::uint8_t> payload,
                                Clock::time_point now) {
    // The refused block is not stored, and neither last_block_ nor the block count changes.
    if (config_.error_at == block) {
        refuse(config_.error_code, config_.error_text, config_.error_form, now);
        return;
    }
    // The block size is unsettled only when blksize was asked for but the answer stated none.
    // Example: a client that asked for 1468 with max_blksize 1024 sends a first payload of 1468
    // bytes; block_size_ becomes max(1468, 1024) = 1468 and the block is not taken as the last. A
    // first payload of 512 bytes or fewer leaves 512.
    if (!block_size_agreed_ && summary_.blocks == 0) {
        if (payload.size() > block_size_)
            block_size_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(payload.size()),
                                                  requested_block_size_);
        block_size_agreed_ = true;
    }
    if (payload.size() > block_size_) {
        refuse(4, "Block larger than the agreed block size", TextForm::Terminated, now);
        return;
    }
    if (image_.size() + payload.size() > kMaxImageBytes) {
        refuse(3, "Disk full or allocation exceeded", TextForm::Terminated, now);
        return;
    }
    image_.insert(image_.end(), payload.begin(), payload.end());
    ++summary_.blocks;
    last_block_ = block;
    // Only a short payload ends the transfer: a 1024-byte image at block size 512 takes blocks of
    // 512, 512 and 0 bytes.
    const bool last = payload.size() < block_size_;
    if (last)
        ++totals_.images;
    acknowledge(block, last, now);
    if (last) {
        summary_.state = TransferState::Complete;
        phase_ = Phase::Lingering;
        linger_end_ = now + linger();
        // Whichever comes first, the first resend of the last ACK or the end of the linger.
        deadline_ = std::min(now + resend_interval(), linger_end_);
    } else {
        deadline_ = now + resend_interval();
    }
}

void WriteTransfer::acknowledge(std::uint16_t block, bool last, Clock::time_point now) {
    const Millis delay = answer_delay(block);
    // The extra ACK names the block before, so for block 0 after a wrap it is ACK 65535; it shares
    // the real ACK's delay and goes out before or after it as dup_ack_after says.
    const bool duplicate = config_.dup_ack_at.contains(block);
    const auto previous = static_cast<std::uint16_t>(block - 1);
    if (duplicate && !config_.dup_ack_after)
        send(tftp::make_ack(previous), delay, now);
    last_answer_ = tftp::make_ack(block);
    std::function<void(Clock::time_point)> on_sent;
    if (last) {
        // Runs when the post actually sends the ACK, so transfer_us, measured from the request's
        // arrival, includes the answer delay.
        on_sent = [this](Clock::time_point sent) {
            if (summary_.transfer_us < 0)
                summary_.transfer_us =
                    std::chrono::duration_cast<std::chrono::microseconds>(sent - arrival_).count();
            if (!last_ack_sent_)
                last_ack_sent_ = sent;
        };
    }
    send(last_answer_, delay, now, std::move(on_sent));
    if (duplicate && config_.dup_ack_after)
        send(tftp::make_ack(previous), delay, now);
    // Router messages follow the ACK they belong to and share its delay.
    if (config_.message_at.contains(block))
        send_message(config_.message_text, delay, now);
    if (last && config_.message_after_last)
        send_message(config_.final_message_text, delay, now);
}

void WriteTransfer::refuse(std::uint16_t code, std::string_view text, TextForm form,
                           Clock::time_point now) {
    // The delay is that of the last stored block, so an error at block 5 waits as long as the ACK
    // of block 4 would; before any block it is block 0's delay.
    send(tftp::make_error(code, text, form), answer_delay(last_block_), now);
    summary_.state = TransferState::Refused;
    // The error ends the transfer, so the socket stays only as long as the error waits to leave.
    phase_ = Phase::Lingering;
    linger_end_ = now + answer_delay(last_block_);
    // With the deadline at the linger end, on_time closes the port, since a Refused state is never
    // resent.
    deadline_ = linger_end_;
}

// Every packet leaves from this transfer's own socket to the client, through the post after the
// given delay.
void WriteTransfer::send(std::vector<std::uint8_t> bytes, Millis delay, Clock::time_point now,
                         std::function<void(Clock::time_point)> on_sent) {
    PacketPost::Letter letter;
    letter.fd = socket_.get();
    letter.bytes = std::move(bytes);
    letter.to = client_;
    letter.on_sent = std::move(on_sent);
    post_.post(std::move(letter), delay, now);
}

void WriteTransfer::send_message(const std::string& text, Millis delay, Clock::time_point now) {
    ++totals_.router_messages;
    // A router message is an ERROR packet with code 0xFFFF, counted in the run's totals.
    send(tftp::make_error(tftp::kRouterMessage, text, config_.message_form), delay, now);
}

void WriteTransfer::on_time(Clock::time_point now) {
    if (!deadline_ || now < *deadline_ || phase_ == Phase::Closed)
        return;
    // A refused transfer, or a completed one once the linger has run out or resends are off,
    // closes here.
    if (phase_ == Phase::Lingering) {
        // A client whose last ACK was lost may otherwise wait minutes before it sends again.
        if (summary_.state == TransferState::Complete && config_.resend && now < linger_end_) {
            ++summary_.answer_resends;
            // Resends go out at once, without the configured answer delay.
            send(last_answer_, Millis{0}, now);
            deadline_ = std::min(now + resend_interval(), linger_end_);
            return;
        }
        phase_ = Phase::Closed;
        deadline_.reset();
        post_.forget(socket_.get());
        socket_.reset();
        return;
    }
    // silent_intervals_ counts deadlines passed without DATA: with a resend_limit of 3, the fourth
    // expiry in a row abandons the transfer.
    if (++silent_intervals_ > config_.resend_limit) {
        summary_.state = TransferState::Abandoned;
        phase_ = Phase::Closed;
        deadline_.reset();
        post_.forget(socket_.get());
        socket_.reset();
        return;
    }
    if (config_.resend) {
        ++summary_.answer_resends;
        // With resend_oack set and an OACK sent, each resend repeats the OACK, even after blocks
        // have been acknowledged; otherwise it repeats last_answer_, the latest ACK or the first
        // answer.
        const bool oack = config_.resend_oack && !summary_.answered_with_ack0;
        send(oack ? tftp::make_oack(summary_.options) : last_answer_, Millis{0}, now);
    }
    // The deadline is re-armed even when resends are off, so silence still counts toward the
    // limit.
    deadline_ = now + resend_interval();
}

void WriteTransfer::close() {
    // A completed or refused transfer keeps its state; only one still receiving becomes Abandoned.
    if (phase_ == Phase::Receiving)
        summary_.state = TransferState::Abandoned;
    phase_ = Phase::Closed;
    deadline_.reset();
    if (socket_) {
        post_.forget(socket_.get());
        socket_.reset();
    }
}

std::optional<Clock::time_point> WriteTransfer::next_deadline() const {
    return phase_ == Phase::Closed ? std::nullopt : deadline_;
}

TransferSummary WriteTransfer::summary() const {
    TransferSummary summary = summary_;
    summary.bytes = image_.size();
    // The digest is computed over the whole image on every call.
    summary.sha256 = sha256_hex(image_);
    summary.block_size = block_size_;
    return summary;
}

Millis WriteTransfer::answer_delay(std::uint16_t block) const {
    auto it = config_.delay_at.find(block);
    // The base answer delay plus any extra configured for this block number; the extra is 0 for
    // other blocks.
    return config_.answer_delay + (it == config_.delay_at.end() ? Millis{0} : it->second);
}

Millis WriteTransfer::resend_interval() const {
    // A configured interval wins and is at least 1 ms; next comes an agreed timeout, so a timeout
    // of 3 gives 3000 ms.
    if (config_.resend_interval)
        return std::max(*config_.resend_interval, Millis{1});
    if (timeout_seconds_)
        return Millis{*timeout_seconds_ * 1000};
    return kDefaultResendInterval;
}

Millis WriteTransfer::linger() const {
    // Without a configured linger, twice the resend interval: 10 s with the 5 s default.
    return config_.linger ? *config_.linger : 2 * resend_interval();
}

} // namespace qrv508sim
