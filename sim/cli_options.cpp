/*
 * Lists every command-line option: its name, its argument placeholder, its help, the setter that
 * stores its value, how it is listed and, optionally, the heading of the section it opens. Each
 * setter is a small template fixed on a pointer to member. field_of picks, by the member's class,
 * either CliOptions itself or its nested SimConfig, so one setter form serves both. A setter
 * returns false to reject a value, and parse_cli reports that. The order of kOptions fixes the
 * order of the usage text, which entries share a line and the value getopt_long returns for each
 * option.
 */
#include "cli_options.h"

#include "option_value.h"

#include <cstdint>
#include <limits>

namespace qrv508sim {

namespace {

// Chosen when the member belongs to CliOptions, as once, save_path and help do.
template <typename Field> Field& field_of(CliOptions& cli, Field CliOptions::*field) {
    return cli.*field;
}

// Chosen when the member belongs to SimConfig; it reaches the field through cli.config.
template <typename Field> Field& field_of(CliOptions& cli, Field SimConfig::*field) {
    return cli.config.*field;
}

// The value is ignored. These options take no argument, so parse_cli passes an empty view.
template <auto field> bool switch_on(std::string_view, CliOptions& cli) {
    field_of(cli, field) = true;
    return true;
}

// Used by --no-resend to clear SimConfig::resend.
template <auto field> bool switch_off(std::string_view, CliOptions& cli) {
    field_of(cli, field) = false;
    return true;
}

// Copies the view into the string field. An empty value is accepted.
template <auto field> bool text(std::string_view value, CliOptions& cli) {
    field_of(cli, field) = value;
    return true;
}

// A whole number of type Number from `least` to `most`.
template <auto field, typename Number, Number least = std::numeric_limits<Number>::min(),
          Number most = std::numeric_limits<Number>::max()>
bool number(std::string_view value, CliOptions& cli) {
    // Whatever value::number accepts is then checked against the bounds. For example, --tftp-port
    // 0 fails because least is 1, and --max-blksize 7 or 65465 fails the range from 8 to 65464.
    // Without bounds, the limits of Number apply.
    auto read = value::number<Number>(value);
    if (!read || *read < least || *read > most)
        return false;
    field_of(cli, field) = *read;
    return true;
}

// By default only negative times are refused. --resend-ms passes a least of 1, so 0 is refused
// there.
template <auto field, std::int64_t least = 0> bool millis(std::string_view value, CliOptions& cli) {
    Millis ms;
    if (!value::millis(value, ms) || ms.count() < least)
        return false;
    field_of(cli, field) = ms;
    return true;
}

// Stores whatever value::fraction reads. A value it does not read is refused.
template <auto field> bool fraction(std::string_view value, CliOptions& cli) {
    auto read = value::fraction(value);
    if (!read)
        return false;
    field_of(cli, field) = *read;
    return true;
}

// The parser fills the field itself and decides whether the text reads.
template <auto field> bool packet_rules(std::string_view value, CliOptions& cli) {
    return value::packet_rules(value, field_of(cli, field));
}

template <auto field> bool text_form(std::string_view value, CliOptions& cli) {
    return value::text_form(value, field_of(cli, field));
}

// Never refuses a value. The help allows any text, or "none".
template <auto field> bool oack_override(std::string_view value, CliOptions& cli) {
    field_of(cli, field) = value::oack_override(value);
    return true;
}

bool address(std::string_view value, CliOptions& cli) {
    cli.config.address = value;
    cli.config.any_address = false;
    return true;
}

bool delay_at(std::string_view value, CliOptions& cli) {
    return value::block_delays(value, cli.config.delay_at);
}

// Unlike message_at, this passes no place for a "last" flag.
bool dup_ack_at(std::string_view value, CliOptions& cli) {
    return value::block_set(value, cli.config.dup_ack_at, nullptr);
}

bool message_at(std::string_view value, CliOptions& cli) {
    return value::block_set(value, cli.config.message_at, &cli.config.message_after_last);
}

// This setter gets the whole configuration, because an answer such as error:CODE carries a code as
// well as a kind.
bool probe_answer(std::string_view value, CliOptions& cli) {
    return value::probe_answer(value, cli.config);
}

bool login_mode(std::string_view value, CliOptions& cli) {
    return value::login_mode(value, cli.config.login_mode);
}

// Shorthands that keep the table rows short.
constexpr auto kOwnLine = Listing::OwnLine;
constexpr auto kSameLine = Listing::SameLine;

// Each row gives the name, the argument placeholder, the help, the setter and, optionally, the
// listing and a heading. A row with an empty argument takes no value. A row with a heading opens a
// new section of the usage text. A row with empty help lists only its names. For example,
// --message-text shows no help, and --login-port shares the help of --tftp-port on one line. Help
// that runs past one line holds '\n', and append_help indents each further line.
const CliOption kOptions[] = {
    {"address", "A", "serve on this IPv4 address (default 127.0.0.1)", address},
    {"any", "", "serve on every address, broadcasts included (for network namespaces)",
     switch_on<&SimConfig::any_address>},
    {"tftp-port", "N", "other ports than 69 and 23",
     number<&SimConfig::tftp_port, std::uint16_t, 1>},
    {"login-port", "N", "", number<&SimConfig::login_port, std::uint16_t, 1>, kSameLine},
    {"once", "", "exit after the first write transfer has ended", switch_on<&CliOptions::once>},
    {"save", "FILE", "write the received image to FILE at exit", text<&CliOptions::save_path>},
    {"user", "U", "the login accepted (default admin / admin)", text<&SimConfig::user>},
    {"password", "P", "", text<&SimConfig::password>, kSameLine},

    {"resend-ms", "N",
     "re-send the last ACK/OACK after N ms without the next block\n"
     "(default: the agreed timeout, else 5 s)",
     millis<&SimConfig::resend_interval, 1>, kOwnLine, "Timing"},
    {"no-resend", "", "never re-send on its own", switch_off<&SimConfig::resend>},
    {"resend-limit", "N", "give a transfer up after N silent intervals (default 5)",
     number<&SimConfig::resend_limit, int, 0>},
    {"linger-ms", "N",
     "keep the port open after the last ACK, re-sending it every\n"
     "interval (default 2 intervals)",
     millis<&SimConfig::linger>},
    {"max-blksize", "N", "largest block size agreed (default 65464)",
     number<&SimConfig::max_blksize, std::uint32_t, 8, 65464>},

    {"drop-in", "R,..", "drop received datagrams; R is KIND[:BLOCK][xCOUNT],",
     packet_rules<&SimConfig::drop_in>, kOwnLine, "Faults"},
    {"drop-out", "R,..", "KIND one of rrq wrq data ack error oack (e.g. data:7, ack:420x2, oack)",
     packet_rules<&SimConfig::drop_out>},
    {"loss-in", "F", "drop this fraction at random on the transfer ports",
     fraction<&SimConfig::loss_in>},
    {"loss-out", "F", "", fraction<&SimConfig::loss_out>, kSameLine},
    {"seed", "N", "seed of the random loss (default 1)", number<&SimConfig::seed, std::uint64_t>},
    {"delay-ms", "N", "delay every answer on the transfer port", millis<&SimConfig::answer_delay>},
    {"delay-at", "B:N,..", "delay the ACK of block B by N ms more (B 0: the answer to the WRQ)",
     delay_at},
    {"probe-delay-ms", "N", "delay the answer to the probe", millis<&SimConfig::probe_delay>},
    {"oack-blksize", "V", "state V (any text) or \"none\" as the OACK's blksize",
     oack_override<&SimConfig::oack_blksize>},
    {"oack-timeout", "V", "state V (any text) or \"none\" as the OACK's timeout",
     oack_override<&SimConfig::oack_timeout>},
    {"ack0", "", "answer the write request with ACK 0 instead of an OACK",
     switch_on<&SimConfig::ack0>},
    {"oack-twice", "", "send the OACK twice", switch_on<&SimConfig::oack_twice>},
    {"resend-oack", "", "when the next block is late, re-send the OACK, not the last ACK",
     switch_on<&SimConfig::resend_oack>},
    {"dup-ack-at", "B,..", "send the previous block's ACK before the ACK of block B", dup_ack_at},
    {"dup-ack-after", "", "... after it instead", switch_on<&SimConfig::dup_ack_after>},
    {"message-at", "B,..",
     "send ERROR 65535 after the ACK of block B; \"last\" after the final ACK", message_at},
    {"message-text", "T", "", text<&SimConfig::message_text>},
    {"final-message-text", "T", "", text<&SimConfig::final_message_text>, kSameLine},
    {"message-form", "F", "terminated (default), bare (4 bytes) or unterminated (no NUL)",
     text_form<&SimConfig::message_form>},
    {"error-at", "B", "answer DATA block B with an ERROR (0: answer the WRQ with it)",
     number<&SimConfig::error_at, std::uint16_t>},
    {"error-code", "C", "", number<&SimConfig::error_code, std::uint16_t>},
    {"error-text", "T", "", text<&SimConfig::error_text>, kSameLine},
    {"error-form", "F", "", text_form<&SimConfig::error_form>, kSameLine},
    {"probe-answer", "A", "router (ERROR 65535, default), error:CODE, data, ack, oack or none",
     probe_answer},
    {"probe-text", "T", "the text of the probe's ERROR answer", text<&SimConfig::probe_text>},
    {"login-mode", "M",
     "normal, silent, close, split (prompt words in two segments),\n"
     "nul (a NUL inside the text), flood (over 1024 bytes at once),\n"
     "refuse (every login ends in \"Error\")",
     login_mode},
    {"login-delay-ms", "N", "delay every text of the login service",
     millis<&SimConfig::login_delay>},
    {"split-gap-ms", "N", "time between the two segments of a split word (default 300)",
     millis<&SimConfig::split_gap>},
    // Restarts, listed in docs/developing.md.
    {"gone-after-ms", "N", "after a whole image, close both ports N ms after the last ACK",
     millis<&SimConfig::gone_after>, Listing::Unlisted},
    {"back-after-ms", "N", "serve again N ms after going away (default 3000)",
     millis<&SimConfig::back_after>, Listing::Unlisted},
    {"never-back", "", "once gone, never serve again", switch_on<&SimConfig::never_back>,
     Listing::Unlisted},
    {"help", "", "", switch_on<&CliOptions::help>, Listing::Unlisted},
};

} // namespace

// A view of the static table, which lasts for the whole program. parse_cli indexes it by
// getopt_long's value minus 256.
std::span<const CliOption> cli_options() {
    return kOptions;
}

} // namespace qrv508sim
