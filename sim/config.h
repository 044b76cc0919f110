#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qrv508sim {

using Millis = std::chrono::milliseconds;

// How an ERROR packet carries its text: NUL-terminated as the standard wants, without any
// text (a 4-byte packet), or with the text but without its closing NUL.
enum class TextForm { Terminated, Bare, Unterminated };

// Selects datagrams to drop by opcode and, for DATA and ACK, block number; the first
// `count` datagrams that match are dropped.
struct PacketRule {
    std::uint16_t opcode = 0;
    std::optional<std::uint16_t> block;
    std::uint32_t count = 1;
};

// What the OACK says for one option: the value the simulator agreed, another text, or nothing.
struct OackOverride {
    enum class Kind { Agreed, Value, Omit };
    Kind kind = Kind::Agreed;
    std::string value;
};

enum class ProbeAnswer { RouterError, OtherError, Data, Ack, Oack, None };

enum class LoginMode { Normal, Silent, Close, Split, Nul, Flood, Refuse };

struct SimConfig {
    // Where to serve. `any_address` binds every local address so that broadcasts arrive.
    std::string address = "127.0.0.1";
    bool any_address = false;
    std::uint16_t tftp_port = 69;
    std::uint16_t login_port = 23;

    std::string user = "admin";
    std::string password = "admin";

    // Re-sending of the last ACK or OACK when the next block is late.
    bool resend = true;
    std::optional<Millis> resend_interval; // default: the agreed timeout, else 5 s
    int resend_limit = 5;                  // silent intervals before a transfer is given up
    std::optional<Millis> linger;          // after the last ACK; default 2 intervals
    std::uint32_t max_blksize = 65464;

    // Loss. Random loss applies to the transfer ports only, never to port 69.
    std::vector<PacketRule> drop_in;
    std::vector<PacketRule> drop_out;
    double loss_in = 0.0;
    double loss_out = 0.0;
    std::uint64_t seed = 1;

    // Delays of answers on the transfer port; block 0 stands for the answer to the WRQ.
    Millis answer_delay{0};
    std::map<std::uint16_t, Millis> delay_at;
    Millis probe_delay{0};

    // The answer to the write request.
    OackOverride oack_blksize;
    OackOverride oack_timeout;
    bool ack0 = false;
    bool oack_twice = false;
    // A router that answers a late block by starting the transfer over with its OACK.
    bool resend_oack = false;

    // ACK of the previous block sent with the ACK of these blocks (before it, or after it).
    std::set<std::uint16_t> dup_ack_at;
    bool dup_ack_after = false;

    // Router messages (ERROR 65535) right after the ACK of these blocks, and after the last one.
    std::set<std::uint16_t> message_at;
    bool message_after_last = false;
    std::string message_text = "Writing flash ...\r\n";
    std::string final_message_text = "Image written, restarting ...\r\n";
    TextForm message_form = TextForm::Terminated;

    // An ERROR in place of the ACK of this block (0: in place of the answer to the WRQ).
    std::optional<std::uint16_t> error_at;
    std::uint16_t error_code = 3;
    std::string error_text = "Flash write failed";
    TextForm error_form = TextForm::Terminated;

    ProbeAnswer probe_answer = ProbeAnswer::RouterError;
    std::uint16_t probe_error_code = 1;
    std::string probe_text = "QRV508";

    LoginMode login_mode = LoginMode::Normal;
    Millis login_delay{0};
    Millis split_gap{300};

    // A router restarts after it has taken a whole image: this long after the last ACK was
    // sent it closes both ports and answers nothing, and it serves again `back_after` later,
    // or never. Its counts and the image it took stay.
    std::optional<Millis> gone_after;
    Millis back_after{3000};
    bool never_back = false;

    bool restarts() const { return gone_after.has_value() || never_back; }
};

} // namespace qrv508sim
