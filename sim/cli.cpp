#include "cli.h"

#include "tftp_wire.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace qrv508sim {

namespace {

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::uint16_t> opcode_named(std::string_view name) {
    static const std::pair<std::string_view, std::uint16_t> names[] = {
        {"rrq", tftp::Rrq}, {"wrq", tftp::Wrq},     {"data", tftp::Data},
        {"ack", tftp::Ack}, {"error", tftp::Error}, {"oack", tftp::Oack}};
    for (auto [text, code] : names)
        if (text == name)
            return code;
    return std::nullopt;
}

// KIND[:BLOCK][xCOUNT], for example "data:7", "ack:420x2", "oack".
std::optional<PacketRule> packet_rule(std::string_view text) {
    PacketRule rule;
    if (auto x = text.find('x'); x != std::string_view::npos) {
        auto count = number<std::uint32_t>(text.substr(x + 1));
        if (!count)
            return std::nullopt;
        rule.count = *count;
        text = text.substr(0, x);
    }
    std::string_view kind = text.substr(0, text.find(':'));
    auto opcode = opcode_named(kind);
    if (!opcode)
        return std::nullopt;
    rule.opcode = *opcode;
    if (kind.size() < text.size()) {
        auto block = number<std::uint16_t>(text.substr(kind.size() + 1));
        if (!block)
            return std::nullopt;
        rule.block = *block;
    }
    return rule;
}

bool packet_rules(std::string_view text, std::vector<PacketRule>& rules) {
    for (const std::string& part : split(text, ',')) {
        auto rule = packet_rule(part);
        if (!rule)
            return false;
        rules.push_back(*rule);
    }
    return true;
}

bool block_set(std::string_view text, std::set<std::uint16_t>& blocks, bool* last) {
    for (const std::string& part : split(text, ',')) {
        if (last && part == "last") {
            *last = true;
            continue;
        }
        auto block = number<std::uint16_t>(part);
        if (!block)
            return false;
        blocks.insert(*block);
    }
    return true;
}

bool block_delays(std::string_view text, std::map<std::uint16_t, Millis>& delays) {
    for (const std::string& part : split(text, ',')) {
        auto pieces = split(part, ':');
        if (pieces.size() != 2)
            return false;
        auto block = number<std::uint16_t>(pieces[0]);
        auto ms = number<std::int64_t>(pieces[1]);
        if (!block || !ms || *ms < 0)
            return false;
        delays[*block] = Millis{*ms};
    }
    return true;
}

bool text_form(std::string_view text, TextForm& form) {
    if (text == "terminated")
        form = TextForm::Terminated;
    else if (text == "bare")
        form = TextForm::Bare;
    else if (text == "unterminated")
        form = TextForm::Unterminated;
    else
        return false;
    return true;
}

bool probe_answer(std::string_view text, SimConfig& config) {
    if (text == "router") {
        config.probe_answer = ProbeAnswer::RouterError;
    } else if (text.starts_with("error:")) {
        auto code = number<std::uint16_t>(text.substr(6));
        if (!code)
            return false;
        config.probe_answer =
            *code == tftp::kRouterMessage ? ProbeAnswer::RouterError : ProbeAnswer::OtherError;
        config.probe_error_code = *code;
    } else if (text == "data") {
        config.probe_answer = ProbeAnswer::Data;
    } else if (text == "ack") {
        config.probe_answer = ProbeAnswer::Ack;
    } else if (text == "oack") {
        config.probe_answer = ProbeAnswer::Oack;
    } else if (text == "none") {
        config.probe_answer = ProbeAnswer::None;
    } else {
        return false;
    }
    return true;
}

bool login_mode(std::string_view text, LoginMode& mode) {
    static const std::pair<std::string_view, LoginMode> modes[] = {
        {"normal", LoginMode::Normal}, {"silent", LoginMode::Silent}, {"close", LoginMode::Close},
        {"split", LoginMode::Split},   {"nul", LoginMode::Nul},       {"flood", LoginMode::Flood},
        {"refuse", LoginMode::Refuse}};
    for (auto [name, value] : modes) {
        if (name == text) {
            mode = value;
            return true;
        }
    }
    return false;
}

OackOverride oack_override(std::string_view text) {
    if (text == "none")
        return {OackOverride::Kind::Omit, {}};
    return {OackOverride::Kind::Value, std::string(text)};
}

bool millis(std::string_view text, Millis& out) {
    auto ms = number<std::int64_t>(text);
    if (!ms || *ms < 0)
        return false;
    out = Millis{*ms};
    return true;
}

enum Option {
    kAddress = 256,
    kAny,
    kTftpPort,
    kLoginPort,
    kOnce,
    kSave,
    kUser,
    kPassword,
    kNoResend,
    kResendMs,
    kResendLimit,
    kLingerMs,
    kMaxBlksize,
    kDropIn,
    kDropOut,
    kLossIn,
    kLossOut,
    kSeed,
    kDelayMs,
    kDelayAt,
    kProbeDelayMs,
    kOackBlksize,
    kOackTimeout,
    kAck0,
    kOackTwice,
    kDupAckAt,
    kDupAckAfter,
    kMessageAt,
    kMessageText,
    kFinalMessageText,
    kMessageForm,
    kErrorAt,
    kErrorCode,
    kErrorText,
    kErrorForm,
    kProbeAnswer,
    kProbeText,
    kLoginMode,
    kLoginDelayMs,
    kSplitGapMs,
    kHelp
};

const option kOptions[] = {{"address", required_argument, nullptr, kAddress},
                           {"any", no_argument, nullptr, kAny},
                           {"tftp-port", required_argument, nullptr, kTftpPort},
                           {"login-port", required_argument, nullptr, kLoginPort},
                           {"once", no_argument, nullptr, kOnce},
                           {"save", required_argument, nullptr, kSave},
                           {"user", required_argument, nullptr, kUser},
                           {"password", required_argument, nullptr, kPassword},
                           {"no-resend", no_argument, nullptr, kNoResend},
                           {"resend-ms", required_argument, nullptr, kResendMs},
                           {"resend-limit", required_argument, nullptr, kResendLimit},
                           {"linger-ms", required_argument, nullptr, kLingerMs},
                           {"max-blksize", required_argument, nullptr, kMaxBlksize},
                           {"drop-in", required_argument, nullptr, kDropIn},
                           {"drop-out", required_argument, nullptr, kDropOut},
                           {"loss-in", required_argument, nullptr, kLossIn},
                           {"loss-out", required_argument, nullptr, kLossOut},
                           {"seed", required_argument, nullptr, kSeed},
                           {"delay-ms", required_argument, nullptr, kDelayMs},
                           {"delay-at", required_argument, nullptr, kDelayAt},
                           {"probe-delay-ms", required_argument, nullptr, kProbeDelayMs},
                           {"oack-blksize", required_argument, nullptr, kOackBlksize},
                           {"oack-timeout", required_argument, nullptr, kOackTimeout},
                           {"ack0", no_argument, nullptr, kAck0},
                           {"oack-twice", no_argument, nullptr, kOackTwice},
                           {"dup-ack-at", required_argument, nullptr, kDupAckAt},
                           {"dup-ack-after", no_argument, nullptr, kDupAckAfter},
                           {"message-at", required_argument, nullptr, kMessageAt},
                           {"message-text", required_argument, nullptr, kMessageText},
                           {"final-message-text", required_argument, nullptr, kFinalMessageText},
                           {"message-form", required_argument, nullptr, kMessageForm},
                           {"error-at", required_argument, nullptr, kErrorAt},
                           {"error-code", required_argument, nullptr, kErrorCode},
                           {"error-text", required_argument, nullptr, kErrorText},
                           {"error-form", required_argument, nullptr, kErrorForm},
                           {"probe-answer", required_argument, nullptr, kProbeAnswer},
                           {"probe-text", required_argument, nullptr, kProbeText},
                           {"login-mode", required_argument, nullptr, kLoginMode},
                           {"login-delay-ms", required_argument, nullptr, kLoginDelayMs},
                           {"split-gap-ms", required_argument, nullptr, kSplitGapMs},
                           {"help", no_argument, nullptr, kHelp},
                           {nullptr, 0, nullptr, 0}};

bool apply(int option, std::string_view value, CliOptions& cli) {
    SimConfig& c = cli.config;
    switch (option) {
    case kAddress:
        c.address = value;
        c.any_address = false;
        return true;
    case kAny:
        c.any_address = true;
        return true;
    case kTftpPort:
        return (c.tftp_port = number<std::uint16_t>(value).value_or(0)) != 0;
    case kLoginPort:
        return (c.login_port = number<std::uint16_t>(value).value_or(0)) != 0;
    case kOnce:
        cli.once = true;
        return true;
    case kSave:
        cli.save_path = value;
        return true;
    case kUser:
        c.user = value;
        return true;
    case kPassword:
        c.password = value;
        return true;
    case kNoResend:
        c.resend = false;
        return true;
    case kResendMs: {
        Millis ms;
        if (!millis(value, ms) || ms.count() == 0)
            return false;
        c.resend_interval = ms;
        return true;
    }
    case kResendLimit: {
        auto limit = number<int>(value);
        c.resend_limit = limit.value_or(-1);
        return limit && *limit >= 0;
    }
    case kLingerMs: {
        Millis ms;
        if (!millis(value, ms))
            return false;
        c.linger = ms;
        return true;
    }
    case kMaxBlksize: {
        auto size = number<std::uint32_t>(value);
        c.max_blksize = size.value_or(0);
        return size && *size >= 8 && *size <= 65464;
    }
    case kDropIn:
        return packet_rules(value, c.drop_in);
    case kDropOut:
        return packet_rules(value, c.drop_out);
    case kLossIn:
    case kLossOut: {
        char* end = nullptr;
        const std::string text(value);
        const double fraction = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || fraction < 0.0 || fraction > 1.0)
            return false;
        (option == kLossIn ? c.loss_in : c.loss_out) = fraction;
        return true;
    }
    case kSeed: {
        auto seed = number<std::uint64_t>(value);
        c.seed = seed.value_or(0);
        return seed.has_value();
    }
    case kDelayMs:
        return millis(value, c.answer_delay);
    case kDelayAt:
        return block_delays(value, c.delay_at);
    case kProbeDelayMs:
        return millis(value, c.probe_delay);
    case kOackBlksize:
        c.oack_blksize = oack_override(value);
        return true;
    case kOackTimeout:
        c.oack_timeout = oack_override(value);
        return true;
    case kAck0:
        c.ack0 = true;
        return true;
    case kOackTwice:
        c.oack_twice = true;
        return true;
    case kDupAckAt:
        return block_set(value, c.dup_ack_at, nullptr);
    case kDupAckAfter:
        c.dup_ack_after = true;
        return true;
    case kMessageAt:
        return block_set(value, c.message_at, &c.message_after_last);
    case kMessageText:
        c.message_text = value;
        return true;
    case kFinalMessageText:
        c.final_message_text = value;
        return true;
    case kMessageForm:
        return text_form(value, c.message_form);
    case kErrorAt: {
        auto block = number<std::uint16_t>(value);
        c.error_at = block;
        return block.has_value();
    }
    case kErrorCode: {
        auto code = number<std::uint16_t>(value);
        c.error_code = code.value_or(0);
        return code.has_value();
    }
    case kErrorText:
        c.error_text = value;
        return true;
    case kErrorForm:
        return text_form(value, c.error_form);
    case kProbeAnswer:
        return probe_answer(value, c);
    case kProbeText:
        c.probe_text = value;
        return true;
    case kLoginMode:
        return login_mode(value, c.login_mode);
    case kLoginDelayMs:
        return millis(value, c.login_delay);
    case kSplitGapMs:
        return millis(value, c.split_gap);
    case kHelp:
        cli.help = true;
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<CliOptions> parse_cli(int argc, char* const argv[], std::string& error) {
    CliOptions cli;
    optind = 0; // glibc: start afresh, so that the parser may run more than once
    opterr = 0;
    for (;;) {
        int index = -1;
        const int option = ::getopt_long(argc, argv, "", kOptions, &index);
        if (option == -1)
            break;
        const std::string_view value = optarg ? optarg : "";
        if (option == '?' || option == ':' || !apply(option, value, cli)) {
            const char* word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
            error = index < 0 ? std::string("unknown option or missing value: ") + word
                              : std::string("bad value for --") + kOptions[index].name + ": " +
                                    std::string(value);
            return std::nullopt;
        }
    }
    if (optind < argc) {
        error = std::string("unexpected argument: ") + argv[optind];
        return std::nullopt;
    }
    return cli;
}

const char* cli_usage() {
    return R"(Usage: qrv508-sim [--address 127.0.0.N | --any] [options]
A simulated QRV508 router: TFTP on UDP 69, login on TCP 23. Prints one JSON line at exit.

  --address A          serve on this IPv4 address (default 127.0.0.1)
  --any                serve on every address, broadcasts included (for network namespaces)
  --tftp-port N, --login-port N   other ports than 69 and 23
  --once               exit after the first write transfer has ended
  --save FILE          write the received image to FILE at exit
  --user U, --password P          the login accepted (default admin / admin)

Timing:
  --resend-ms N        re-send the last ACK/OACK after N ms without the next block
                       (default: the agreed timeout, else 5 s)
  --no-resend          never re-send on its own
  --resend-limit N     give a transfer up after N silent intervals (default 5)
  --linger-ms N        keep the port open after the last ACK, re-sending it every
                       interval (default 2 intervals)
  --max-blksize N      largest block size agreed (default 65464)

Faults:
  --drop-in R,..       drop received datagrams; R is KIND[:BLOCK][xCOUNT],
  --drop-out R,..      KIND one of rrq wrq data ack error oack (e.g. data:7, ack:420x2, oack)
  --loss-in F, --loss-out F       drop this fraction at random on the transfer ports
  --seed N             seed of the random loss (default 1)
  --delay-ms N         delay every answer on the transfer port
  --delay-at B:N,..    delay the ACK of block B by N ms more (B 0: the answer to the WRQ)
  --probe-delay-ms N   delay the answer to the probe
  --oack-blksize V     state V (any text) or "none" as the OACK's blksize
  --oack-timeout V     state V (any text) or "none" as the OACK's timeout
  --ack0               answer the write request with ACK 0 instead of an OACK
  --oack-twice         send the OACK twice
  --dup-ack-at B,..    send the previous block's ACK before the ACK of block B
  --dup-ack-after      ... after it instead
  --message-at B,..    send ERROR 65535 after the ACK of block B; "last" after the final ACK
  --message-text T, --final-message-text T
  --message-form F     terminated (default), bare (4 bytes) or unterminated (no NUL)
  --error-at B         answer DATA block B with an ERROR (0: answer the WRQ with it)
  --error-code C, --error-text T, --error-form F
  --probe-answer A     router (ERROR 65535, default), error:CODE, data, ack, oack or none
  --probe-text T       the text of the probe's ERROR answer
  --login-mode M       normal, silent, close, split (prompt words in two segments),
                       nul (a NUL inside the text), flood (over 1024 bytes at once),
                       refuse (every login ends in "Error")
  --login-delay-ms N   delay every text of the login service
  --split-gap-ms N     time between the two segments of a split word (default 300)
)";
}

} // namespace qrv508sim
