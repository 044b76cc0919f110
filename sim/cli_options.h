#pragma once
// The simulator's command-line options, each declared once: the parser and the usage text are
// both derived from this table, so that they cannot drift apart.

#include "cli.h"

#include <span>
#include <string_view>

namespace qrv508sim {

// Where an option shows in the usage text.
enum class Listing {
    OwnLine,  // starts a line of its own, which carries its help
    SameLine, // follows the option before it on that option's line, sharing its help
    Unlisted,
};

struct CliOption {
    const char* name;          // without the leading "--"
    std::string_view argument; // what the usage calls the value; empty for an option without one
    std::string_view help;     // each '\n' starts a line indented under the first
    bool (*set)(std::string_view value, CliOptions& cli); // false when the value does not read
    Listing listing = Listing::OwnLine;
    std::string_view heading = {}; // titles a new section of the usage, starting at this option
};

std::span<const CliOption> cli_options();

} // namespace qrv508sim
