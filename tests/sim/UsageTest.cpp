// qrv508-sim's usage text: how its lines are laid out, and that it agrees with what the parser
// accepts.

#include "cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Builds an argv as main would get it. The program name comes first, the pointers point into the
// by-value copy of `words` so they stay valid during the call, and the trailing null is not
// counted in argc.
std::optional<qrv508sim::CliOptions> ParseUsage(std::vector<std::string> words,
                                                std::string& error) {
    words.insert(words.begin(), "qrv508-sim");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return qrv508sim::parse_cli(static_cast<int>(words.size()), argv.data(), error);
}

struct LayoutCase {
    const char* what;
    std::string lines;
};

// Each case is a stretch of text that must appear verbatim. A single option's help starts in
// column 23, e.g. "  --address A" padded to 23 characters. Lines naming two options start their
// help in column 34, and continuation lines are indented by 23 spaces.
TEST(UsageTest, LinesAreLaidOutInColumns) {
    const std::string usage = qrv508sim::cli_usage();
    const std::vector<LayoutCase> cases = {
        {"head", "Usage: qrv508-sim [--address 127.0.0.N | --any] [options]\n"
                 "A simulated QRV508 router: TFTP on UDP 69, login on TCP 23. Prints one JSON "
                 "line at exit.\n\n  --address A "},
        {"one option, help in the narrow column",
         "\n  --address A          serve on this IPv4 address (default 127.0.0.1)\n"},
        {"longest single name still in the narrow column",
         "\n  --probe-delay-ms N   delay the answer to the probe\n"},
        {"option without a value", "\n  --any                serve on every address,"},
        {"two options on a line, help in the wide column",
         "\n  --tftp-port N, --login-port N   other ports than 69 and 23\n"},
        {"short pair still in the wide column",
         "\n  --user U, --password P          the login accepted (default admin / admin)\n"},
        {"help of several lines",
         "\n  --resend-ms N        re-send the last ACK/OACK after N ms without the next block\n"
         "                       (default: the agreed timeout, else 5 s)\n"},
        {"three lines of help",
         "\n  --login-mode M       normal, silent, close, split (prompt words in two segments),\n"
         "                       nul (a NUL inside the text), flood (over 1024 bytes at once),\n"
         "                       refuse (every login ends in \"Error\")\n"},
        {"section titles after a blank line",
         "(default admin / admin)\n\nTiming:\n  --resend-ms N "},
        {"second section", "(default 65464)\n\nFaults:\n  --drop-in R,..       drop"},
        {"options without help, no trailing space",
         "\n  --message-text T, --final-message-text T\n"},
        {"three options on a line", "\n  --error-code C, --error-text T, --error-form F\n"},
        {"last line", "\n  --split-gap-ms N     time between the two segments of a split word "
                      "(default 300)\n"},
    };
    for (const LayoutCase& c : cases)
        EXPECT_NE(usage.find(c.lines), std::string::npos) << c.what << "\n" << usage;
    // The usage must end with the last option's help, must list no --help, and must leave no line
    // with trailing spaces.
    EXPECT_TRUE(usage.ends_with("(default 300)\n")) << usage;
    EXPECT_EQ(usage.find("--help"), std::string::npos) << usage;
    EXPECT_EQ(usage.find(" \n"), std::string::npos) << usage;
}

// Every "--name VALUE" the usage shows: the parser knows the name, and wants a value exactly
// when the usage shows one.
TEST(UsageTest, EveryListedOptionIsParsedAsShown) {
    const std::string usage = qrv508sim::cli_usage();
    // The synopsis writes --address with a lowercase value and also names --any, so scanning it
    // would check those names against the wrong shape.
    const std::string listing = usage.substr(usage.find("\n\n")); // past the synopsis
    // Group 2 catches a value word in capitals, such as " N" or " R,.."; when it is absent, the
    // option is a flag.
    const std::regex listed("--([a-z0-9-]+)( [A-Z][A-Z:,.]*)?");
    int seen = 0;
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), listed);
         it != std::sregex_iterator(); ++it) {
        const std::string name = "--" + (*it)[1].str();
        const bool takes_value = (*it)[2].matched;
        ++seen;
        std::string error;
        // Only the name is given. An option that wants a value must fail with the missing-value
        // error, and a flag must parse.
        auto without_value = ParseUsage({name}, error);
        if (takes_value) {
            EXPECT_FALSE(without_value) << name;
            EXPECT_EQ(error, "unknown option or missing value: " + name);
        } else {
            EXPECT_TRUE(without_value) << name << ": " << error;
        }
    }
    // Counts matches rather than distinct names, pinning the listing so that an added or dropped
    // option shows up here.
    EXPECT_EQ(seen, 41);
}

struct ProgramCase {
    const char* arguments;
    int exit_code;
    std::string out;      // what it writes to standard output
    std::string err_head; // what its standard error starts with, before the usage text
};

// Returns the command's standard output. exit_code becomes -1 when popen fails or the command did
// not exit normally.
std::string run(const std::string& command, int& exit_code) {
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int status = pipe ? ::pclose(pipe) : -1;
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

TEST(UsageTest, ProgramPrintsItForHelpAndAfterARefusedCommandLine) {
    const std::string usage = qrv508sim::cli_usage();
    const std::vector<ProgramCase> cases = {
        {"--help", 0, usage, ""},
        {"--once --help", 0, usage, ""},
        {"--frobnicate", 2, "", "qrv508-sim: unknown option or missing value: --frobnicate\n"},
        {"--loss-in 2", 2, "", "qrv508-sim: bad value for --loss-in: 2\n"},
        {"--once stray", 2, "", "qrv508-sim: unexpected argument: stray\n"},
    };
    for (const ProgramCase& c : cases) {
        const std::string program = std::string(QRV508_SIM_BINARY) + " " + c.arguments;
        int code = -1;
        // This run discards standard error, to capture standard output and the exit code.
        EXPECT_EQ(run(program + " 2>/dev/null", code), c.out) << c.arguments;
        EXPECT_EQ(code, c.exit_code) << c.arguments;
        // Redirections apply left to right: 2>&1 first points standard error at the pipe, then
        // standard output goes to /dev/null, so only standard error is read. Each refusal must
        // print its message followed by the full usage, and help prints nothing there.
        const std::string err = run(program + " 2>&1 >/dev/null", code);
        EXPECT_EQ(err, c.err_head.empty() ? "" : c.err_head + usage) << c.arguments;
    }
}

} // namespace
