/*
 * Reads the command line into CliOptions and renders the usage text. Both come from the one option
 * list in cli_options. Option i becomes getopt_long's long option with value 256 + i, so a
 * returned value leads straight back to its entry, and that entry's setter decides whether the
 * value reads. The usage text walks the same list in order: it starts a section at each heading,
 * joins SameLine options onto the line before them and aligns the help in one of two columns.
 */
#include "cli.h"

#include "cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qrv508sim {

namespace {

// getopt tells options apart by these values; they start above every character.
constexpr int kFirstOptionValue = 256;

// Help starts at this column; a line whose names come closer to it than the gap moves its help
// to the wide column instead, so that lines of several options line up with one another.
constexpr std::size_t kHelpColumn = 23;
// With the constants above: "  --address A" is 13 bytes, and 13 + 3 ≤ 23, so its help starts at
// column 23. "  --tftp-port N, --login-port N" is 31 bytes, and 31 + 3 > 23, so its help starts at
// max(34, 34) = 34.
constexpr std::size_t kWideHelpColumn = 34;
constexpr std::size_t kHelpGap = 3;

constexpr std::string_view kUsageHead =
    "Usage: qrv508-sim [--address 127.0.0.N | --any] [options]\n"
    "A simulated QRV508 router: TFTP on UDP 69, login on TCP 23. Prints one JSON line at exit.\n"
    "\n";

// Each entry's value is its index plus 256. An entry with an empty argument takes no value, and
// any other entry requires one. The closing all-zero entry ends the table, as getopt_long expects.
std::vector<option> getopt_table(std::span<const CliOption> options) {
    std::vector<option> table;
    for (std::size_t i = 0; i < options.size(); ++i)
        table.push_back({options[i].name,
                         options[i].argument.empty() ? no_argument : required_argument, nullptr,
                         kFirstOptionValue + static_cast<int>(i)});
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

std::string names_of(const CliOption& option) {
    std::string names = std::string("--") + option.name;
    if (!option.argument.empty())
        names.append(" ").append(option.argument);
    return names;
}

void append_help(std::string& out, std::string_view help) {
    const std::size_t column = out.size() + kHelpGap <= kHelpColumn
                                   ? kHelpColumn
                                   : std::max(kWideHelpColumn, out.size() + kHelpGap);
    // Help text holds '\n' between its lines. The first piece pads the current line up to the
    // column, and each later piece starts a fresh line indented by the full column. Empty help
    // appends nothing at all.
    for (bool first = true; !help.empty(); first = false) {
        const std::size_t end = help.find('\n');
        if (!first)
            out.append("\n");
        out.append(first ? column - out.size() : column, ' ');
        out.append(help.substr(0, end));
        help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
}

std::string usage_text() {
    std::string text(kUsageHead);
    const std::span<const CliOption> options = cli_options();
    for (std::size_t i = 0; i < options.size(); ++i) {
        const CliOption& first = options[i];
        // An unlisted entry is skipped, and so is any SameLine entry that directly follows it,
        // because the loop simply moves on to the next entry.
        if (first.listing == Listing::Unlisted)
            continue;
        if (!first.heading.empty())
            text.append("\n").append(first.heading).append(":\n");
        std::string line = "  " + names_of(first);
        // SameLine entries join the line of the entry before them and share its help. Their own
        // help is never printed.
        while (i + 1 < options.size() && options[i + 1].listing == Listing::SameLine)
            line.append(", ").append(names_of(options[++i]));
        append_help(line, first.help);
        text.append(line).append("\n");
    }
    return text;
}

} // namespace

std::optional<CliOptions> parse_cli(int argc, char* const argv[], std::string& error) {
    const std::span<const CliOption> options = cli_options();
    const std::vector<option> table = getopt_table(options);
    CliOptions cli;
    optind = 0; // glibc: start afresh, so that the parser may run more than once
    opterr = 0;
    for (;;) {
        // index stays -1 when getopt_long returns '?' or ':', and that is what selects the
        // "unknown option" message below.
        int index = -1;
        // The empty short-option string means a word such as -h is reported as unknown.
        const int found = ::getopt_long(argc, argv, "", table.data(), &index);
        if (found == -1)
            break;
        // For options that take no value, optarg is null, so their setters receive an empty view.
        const std::string_view value = optarg ? optarg : "";
        // '?' and ':' (unknown option, missing value) lie below the first option's value.
        if (found < kFirstOptionValue || !options[found - kFirstOptionValue].set(value, cli)) {
            // This is the last word getopt_long consumed. The bounds check keeps the read inside
            // argv.
            const char* word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
            // A bad value names the entry getopt_long matched, whose index equals found - 256.
            error = index < 0 ? std::string("unknown option or missing value: ") + word
                              : std::string("bad value for --") + options[index].name + ": " +
                                    std::string(value);
            return std::nullopt;
        }
    }
    // glibc's getopt_long moves words that are not options to the end, so the first word left over
    // is the one reported.
    if (optind < argc) {
        error = std::string("unexpected argument: ") + argv[optind];
        return std::nullopt;
    }
    return cli;
}

// The text is built on the first call. The returned pointer stays valid for the rest of the
// program.
const char* cli_usage() {
    static const std::string text = usage_text();
    return text.c_str();
}

} // namespace qrv508sim
