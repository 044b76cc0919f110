/*
 * Turns the program's arguments into a CCommandLine, and writes the usage line and the help, all
 * three from the one parser that BuildParser declares on a fresh CLI::App and CParsed each time.
 * ParseCommandLine first refuses any --password word, then rewrites the words so that --wait-back
 * may stand alone and "--name=" keeps an empty value, and hands them to the parser. The library's
 * exceptions become Help or Invalid, and checks that span several options follow the parse, with
 * only the first that fails reported. Every failure is ECommand::Invalid, with a one-line
 * m_strError.
 */
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <arpa/inet.h>

#include <algorithm>

namespace {

constexpr const char* PROGRAM = "movaran";
constexpr int MAX_STALL_TIMEOUT_S = 86400;
// Each router in flight holds a few sockets and buffers; beyond this, a run is better split.
constexpr int MAX_JOBS = 1000;
// The only two values --retransmit takes; the text is turned into ERetransmit once parsing is
// done.
constexpr const char* RETRANSMIT_FIXED = "fixed";
constexpr const char* RETRANSMIT_ADAPTIVE = "adaptive";
constexpr int MAX_WAIT_BACK_S = 86400;
// Declares the option and is also matched word for word before parsing, so both must stay the same
// text.
constexpr const char* WAIT_BACK = "--wait-back";
// The options for what comes after an update and for a run cut short: listed under a heading
// of their own in the help, and left out of the one-line usage, which shows the common ones.
constexpr const char* AFTER_THE_UPDATE = "Restarts and resumed runs";

// Where each option lands; the parser and the help both come from BuildParser.
struct CParsed {
    // A top-level flag: it counts only when no command is given.
    bool bVersion = false;
    std::string strRetransmit = RETRANSMIT_FIXED;
    // Stays 0 when --wait-back is absent; the Range check applies only to a given value.
    int nWaitBackS = 0;
    // Subcommand callbacks set m_eCommand here, so it stays Window when no command was parsed.
    CCommandLine line;
};

bool IsWholeNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A CLI11 validator: an empty string accepts, any other text is the error. inet_pton with AF_INET
// takes only four dotted decimal parts, so "10.1" fails.
std::string CheckAddress(const std::string& text) {
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return "not an IPv4 address: " + text;
    return {};
}

// Search and update both write the same m_strInterface field.
void AddInterfaceOption(CLI::App& command, CCommandLine& line) {
    command
        .add_option("--interface", line.m_strInterface,
                    "send and receive through this network interface alone (for two interfaces "
                    "on one network, or a router that must not be reached by another)")
        ->type_name("NAME");
}

// Options and callbacks keep references into `parsed`, so it must outlive every parse of `app`.
void BuildParser(CLI::App& app, CParsed& parsed) {
    app.name(PROGRAM);
    app.description(
        "Writes the firmware image that travels inside the program into QRV508 routers over the\n"
        "local network. Without arguments it opens its window; with a command it works on the\n"
        "terminal, without a window or a display.");
    app.footer("Exit status: 0 when every router finished (search: a router was found), 1 "
               "otherwise,\n2 for a bad argument or what fails before any router is contacted; "
               "129, 130\nor 143 when SIGHUP, SIGINT or SIGTERM ended the run, its summary "
               "written.\nAnswers to the router's prompts are never taken from an argument: "
               "MOVARAN_PASSWORD\nin the environment also gives the password; what is not "
               "given is asked once, on\nthe terminal, for every router.");
    app.add_flag("--version", parsed.bVersion,
                 "print the version and the embedded image's size and SHA-256, and whether it is "
                 "the test image");

    CCommandLine& line = parsed.line;
    CLI::App* search = app.add_subcommand(
        "search", "find a router as Search does (10 s) and print its address; on standard error, "
                  "how many others answered");
    search->add_flag("--all", line.m_bAll,
                     "wait the whole 10 s and print every router that answered, one address a "
                     "line, in the order they answered");
    AddInterfaceOption(*search, line);
    search->callback([&parsed] { parsed.line.m_eCommand = ECommand::Search; });

    CLI::App* update = app.add_subcommand(
        "update", "update each router as Update does: log in, answer the prompts, send the "
                  "image; a repeated address is updated once");
    // Any number of addresses; with --targets, none is needed, which is checked after parsing.
    update->add_option("ADDRESS", line.m_addressTexts, "the routers' IPv4 addresses")
        ->type_name("A.B.C.D")
        ->check(CLI::Validator(CheckAddress, ""));
    update
        ->add_option("--targets", line.m_strTargets,
                     "more addresses, one a line of FILE (- for standard input); # starts a "
                     "comment, blank lines are skipped")
        ->type_name("FILE");
    // An empty Range description keeps the bound out of the help, whose text already names it.
    update
        ->add_option("--jobs", line.m_nJobs,
                     "update up to N routers at the same time (at most " +
                         std::to_string(MAX_JOBS) + ")")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Range(1, MAX_JOBS).description(""));
    update
        ->add_option("--max-failures", line.m_nMaxFailures,
                     "start no more routers once N have failed; the rest are listed as skipped "
                     "(0: no limit)")
        ->type_name("N")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](const std::string& value) {
                // Only a leading '-' is looked at here; text that is no number is left to the int
                // conversion.
                return value.starts_with('-') ? std::string("Value must be non-negative")
                                              : std::string();
            },
            ""));
    // Whether --user was given at all is read later from its count, so "--user=" (an empty answer)
    // differs from no --user.
    update->add_option("--user", line.m_strUser, "the answer to the router's user-ID prompt")
        ->type_name("NAME");
    update
        ->add_option("--password-file", line.m_strPasswordFile,
                     "the password prompt's answer: the first line of FILE")
        ->type_name("FILE");
    update
        ->add_option("--summary-json", line.m_strSummaryJson,
                     "also write the summary, per router, as JSON to FILE, anew as each router "
                     "ends")
        ->type_name("FILE");
    update
        ->add_option("--log-dir", line.m_strLogDir,
                     "also write each router's log, as the window would show it, to "
                     "DIR/ADDRESS.log")
        ->type_name("DIR");
    // The Range lets 1 to RETRANSMISSION_S through; those are refused after parsing, with a
    // message giving the reason.
    update
        ->add_option("--stall-timeout", line.m_nStallTimeoutS,
                     "give a router up after this many seconds without acknowledgement progress "
                     "(more than " +
                         std::to_string(RETRANSMISSION_S) + ", at most " +
                         std::to_string(MAX_STALL_TIMEOUT_S) + ")")
        ->type_name("SECONDS")
        ->capture_default_str()
        ->check(CLI::Range(1, MAX_STALL_TIMEOUT_S).description(""));
    update
        ->add_option("--retransmit", parsed.strRetransmit,
                     "when to send a block again: fixed, every 10 s as the router asks; adaptive, "
                     "after a wait learned from the router's acknowledgements (lossy links)")
        ->type_name("MODE")
        ->capture_default_str()
        ->check(CLI::Validator(
            [](const std::string& value) {
                return value == RETRANSMIT_FIXED || value == RETRANSMIT_ADAPTIVE
                           ? std::string()
                           : "Value " + value + " is neither fixed nor adaptive";
            },
            ""));
    AddInterfaceOption(*update, line);
    // The parser is always handed "--wait-back=N" by the rewriting in ParseCommandLine, so the
    // value is optional only on the real command line; "--wait-back 0" becomes "--wait-back=0" and
    // the Range refuses it.
    update
        ->add_option(WAIT_BACK, parsed.nWaitBackS,
                     "after a router has taken the image, watch it (without logging in) until it "
                     "is back from its restart, for up to SECONDS from its last acknowledgement "
                     "(" +
                         std::to_string(DEFAULT_WAIT_BACK_S) +
                         " when given alone); one not back by then fails")
        ->option_text("[SECONDS]")
        ->check(CLI::Range(1, MAX_WAIT_BACK_S).description(""))
        ->group(AFTER_THE_UPDATE);
    update
        ->add_flag("--resume", line.m_bResume,
                   "go on with the run that --summary-json FILE records: routers it shows "
                   "finished with this image (and, with --wait-back, back) are not contacted")
        ->group(AFTER_THE_UPDATE);
    update->callback([&parsed] { parsed.line.m_eCommand = ECommand::Update; });
    // No command leaves m_eCommand at Window, which ParseCommandLine turns into Version or
    // Invalid.
    app.require_subcommand(0, 1);
}

} // namespace

CCommandLine ParseCommandLine(int argc, const char* const argv[]) {
    // No arguments at all: the default CCommandLine, whose command is Window.
    if (argc <= 1)
        return {};
    // Every word is scanned, even after "--", and before any parsing, so a password on the command
    // line is refused whatever else is wrong.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--password" || word.starts_with("--password=")) {
            CCommandLine line;
            line.m_eCommand = ECommand::Invalid;
            line.m_strError = "no --password: other users can read a command line; give "
                              "--password-file FILE or MOVARAN_PASSWORD";
            return line;
        }
    }
    // "--user=" gives an empty value, never the next word; "--" ends the options.
    std::vector<std::string> words;
    // From "--" on, words pass untouched; "--" itself is kept for the parser.
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        bOptionsEnded = bOptionsEnded || word == "--";
        if (!bOptionsEnded && word == WAIT_BACK) {
            // Alone it takes the default; a number after it is its value, as no router's
            // address is a bare number.
            const bool bValue = i + 1 < argc && IsWholeNumber(argv[i + 1]);
            words.push_back(
                std::string(WAIT_BACK) + "=" +
                (bValue ? std::string(argv[++i]) : std::to_string(DEFAULT_WAIT_BACK_S)));
        } else if (!bOptionsEnded && word.starts_with("--") && word.size() > 3 &&
                   word.back() == '=') {
            // "--log-dir=" becomes "--log-dir" and "", so the parser sees an explicit empty value;
            // "--=", three characters long, is left as it is.
            words.push_back(word.substr(0, word.size() - 1));
            words.push_back("");
        } else {
            words.push_back(word);
        }
    }
    // The parser takes the words last first.
    std::reverse(words.begin(), words.end());
    CLI::App app;
    CParsed parsed;
    BuildParser(app, parsed);
    // The library reports its findings by exceptions; none leaves this function.
    try {
        app.parse(words);
    } catch (const CLI::CallForHelp&) {
        parsed.line = {};
        parsed.line.m_eCommand = ECommand::Help;
        return parsed.line;
    } catch (const CLI::CallForAllHelp&) {
        parsed.line = {};
        parsed.line.m_eCommand = ECommand::Help;
        return parsed.line;
    } catch (const CLI::ParseError& error) {
        parsed.line = {};
        parsed.line.m_eCommand = ECommand::Invalid;
        // The library's message may span lines; flattened, m_strError stays on one line.
        std::string text = error.what();
        for (char& c : text)
            if (c == '\n' || c == '\r')
                c = ' ';
        parsed.line.m_strError = text;
        return parsed.line;
    }
    CCommandLine& line = parsed.line;
    // A second non-empty argument with no command (such as "--" alone) is Invalid, and so is
    // --version beside a command.
    if (parsed.bVersion && line.m_eCommand == ECommand::Window) {
        line.m_eCommand = ECommand::Version;
    } else if (parsed.bVersion || line.m_eCommand == ECommand::Window) {
        line = {};
        line.m_eCommand = ECommand::Invalid;
        line.m_strError = "give one of --help, --version, search or update";
    }
    // The update subcommand always exists, since BuildParser declared it.
    line.m_bUser = app.get_subcommand("update")->count("--user") > 0;
    line.m_eRetransmit =
        parsed.strRetransmit == RETRANSMIT_ADAPTIVE ? ERetransmit::Adaptive : ERetransmit::Fixed;
    // nWaitBackS is 0 or within 1 to MAX_WAIT_BACK_S, so the cast cannot wrap.
    line.m_nWaitBackS = static_cast<UINT>(parsed.nWaitBackS);
    if (line.m_eCommand == ECommand::Update && line.m_addressTexts.empty() &&
        line.m_strTargets.empty()) {
        line = {};
        line.m_eCommand = ECommand::Invalid;
        line.m_strError = "ADDRESS is required";
    } else if (line.m_eCommand == ECommand::Update && line.m_nStallTimeoutS <= RETRANSMISSION_S) {
        const int nGiven = line.m_nStallTimeoutS;
        line = {};
        line.m_eCommand = ECommand::Invalid;
        line.m_strError = "--stall-timeout " + std::to_string(nGiven) +
                          " is not longer than the router's " + std::to_string(RETRANSMISSION_S) +
                          " s retransmission: the first lost block would end the transfer";
    } else if (line.m_eCommand == ECommand::Update && line.m_bResume &&
               line.m_strSummaryJson.empty()) {
        line = {};
        line.m_eCommand = ECommand::Invalid;
        line.m_strError =
            "--resume needs --summary-json FILE, the summary of the run to go on with";
    }
    return line;
}

// Built from the same declaration as the parser. Each command's flags show as "[--all]", options
// with a type as "[--jobs N]", and positionals as "ADDRESS..." after its options; search yields
// "search [--all] [--interface NAME]".
std::string CommandLineUsage() {
    CLI::App app;
    CParsed parsed;
    BuildParser(app, parsed);
    std::string usage = std::string("Usage: ") + PROGRAM + " [--help | --version";
    for (const CLI::App* command : app.get_subcommands({})) {
        usage += " | " + command->get_name();
        std::string positional;
        for (const CLI::Option* option : command->get_options()) {
            // The help option and the options grouped after the update stay out; the full help
            // lists them under their heading.
            if (option == command->get_help_ptr() || option->get_group() == AFTER_THE_UPDATE)
                continue;
            if (!option->nonpositional())
                positional += " " + option->get_name() + "...";
            else if (option->get_type_name().empty())
                usage += " [" + option->get_name() + "]";
            else
                usage += " [" + option->get_name() + " " + option->get_type_name() + "]";
        }
        usage += positional;
    }
    // Closes the bracket opened after "Usage: movaran".
    return usage + "]";
}

std::string CommandLineHelp() {
    CLI::App app;
    CParsed parsed;
    BuildParser(app, parsed);
    // AppFormatMode::All lists every subcommand's options as well as the top level's.
    return app.help("", CLI::AppFormatMode::All);
}
