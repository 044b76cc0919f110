#pragma once

#include "config.h"

#include <optional>
#include <string>

namespace qrv508sim {

struct CliOptions {
    SimConfig config;
    bool once = false;
    std::string save_path;
    bool help = false;
};

// Nothing, with `error` set, when an option is unknown or its value does not read.
std::optional<CliOptions> parse_cli(int argc, char* const argv[], std::string& error);

const char* cli_usage();

} // namespace qrv508sim
