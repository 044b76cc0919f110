// What reaches a terminal: router text that would drive it is shown escaped; the same text
// to a pipe or a file goes out unchanged, as the log holds it.
#include "ProgramRun.h"

#include "cli/TerminalText.h"
#include "tests/support/ScriptedRouter.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

std::ostream& operator<<(std::ostream& out, const EscapeCase& c) {
    return out << c.name;
}

const EscapeCase kEscapes[] = {
    {"PlainText", "QRV508> ", "QRV508> "},
    {"LineEndsAndTabsStay", "a\r\nb\tc\n", "a\r\nb\tc\n"},
    {"EscapeSequence", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
    {"EveryOtherC0Control", std::string("\x01\x08\x0b\x0c\x1f", 5), "\\x01\\x08\\x0b\\x0c\\x1f"},
    {"Delete", "a\x7f", "a\\x7f"},
    {"EightBitControlSequenceIntroducer",
     "\x9b"
     "2J",
     "\\x9b2J"},
    {"Latin1LettersStay", "caf\xe9", "caf\xe9"},
    {"BackslashStays", "C:\\x1b", "C:\\x1b"},
    {"Empty", "", ""},
    // A valid UTF-8 sequence is one character, whatever its bytes: the euro sign is E2 82 AC.
    {"Utf8TextStays",
     "5 \xe2\x82\xac, Gr\xc3\xbc\xc3\x9f"
     "e, \xe8\xb7\xaf, \xf0\x9f\x99\x82",
     "5 \xe2\x82\xac, Gr\xc3\xbc\xc3\x9f"
     "e, \xe8\xb7\xaf, \xf0\x9f\x99\x82"},
    {"Utf8BesideAControl", "\xe2\x82\xac\x1b[0m\xe2\x82\xac", "\xe2\x82\xac\\x1b[0m\xe2\x82\xac"},
    {"Utf8EncodedC1Control",
     "\xc2\x9b"
     "2J\xc2\x85\xc2\xa0",
     "\\xc2\\x9b2J\\xc2\\x85\xc2\xa0"},
    // Bytes outside a valid sequence are characters of their own, as before.
    {"SequenceCutShort", "\xe2\x82 \xe2\x82", "\xe2\\x82 \xe2\\x82"},
    {"LoneContinuationBytes", "\x82\xac", "\\x82\xac"},
    {"OverlongForms", "\xc0\x9b\xe0\x80\x9b", "\xc0\\x9b\xe0\\x80\\x9b"},
    {"EncodedSurrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
    {"AboveTheLastCodePoint", "\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},
};

class TerminalText : public testing::TestWithParam<EscapeCase> {};

TEST_P(TerminalText, ShowsControlCharactersOtherThanLineEndsAndTabsEscaped) {
    EXPECT_EQ(EscapeForTerminal(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalText, testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string kHostile = "\x1b]2;owned\x07\x1b[2J\r\nUSER_ID: ";

struct OutputCase {
    const char* name;
    const char* address;
    Stdout stdoutKind;
    std::string out;
};

std::ostream& operator<<(std::ostream& out, const OutputCase& c) {
    return out << c.name;
}

const OutputCase kOutputs[] = {
    {"Terminal", "127.0.14.40", Stdout::Terminal,
     "Connecting ...\r\nLogin ...\r\n\\x1b]2;owned\\x07\\x1b[2J\r\nUSER_ID: Timeout !!\r\n"},
    {"Pipe", "127.0.14.41", Stdout::Pipe,
     "Connecting ...\r\nLogin ...\r\n" + kHostile + "Timeout !!\r\n"},
};

class RouterTextOnStdout : public testing::TestWithParam<OutputCase> {};

// The router hangs up after its text; the program's own line about it follows.
TEST_P(RouterTextOnStdout, IsEscapedOnlyForATerminal) {
    const OutputCase& c = GetParam();
    ScriptedRouter router(c.address, {Say(kHostile), HangUp()});
    ASSERT_TRUE(router.Ready());
    ProgramRun run;
    run.args = {"update", "--user", "admin", c.address};
    run.env["MOVARAN_PASSWORD"] = "admin";
    run.stdoutKind = c.stdoutKind;
    const ProgramResult result = RunProgram(run);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, c.out);
    // Standard error is no terminal here: its lines stay plain.
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, RouterTextOnStdout, testing::ValuesIn(kOutputs),
                         [](const auto& info) { return std::string(info.param.name); });

struct PromptCase {
    const char* name;
    const char* address;
    std::vector<std::string> args; // before the address
    std::vector<Typed> typed;
    int exitCode;
    std::string echoed;
    std::string reason; // in the summary; "" when it finished
    int signal = 0;     // interrupted: no summary
};

std::ostream& operator<<(std::ostream& out, const PromptCase& c) {
    return out << c.name;
}

// The terminal echoes a typed line end as CR LF; the password's line end alone shows.
const PromptCase kPrompts[] = {
    {"BothTyped",
     "127.0.14.42",
     {},
     {{"User ID : ", "admin"}, {"Password : ", "admin"}},
     0,
     "admin\r\n\r\n",
     ""},
    {"UserGivenPasswordTyped",
     "127.0.14.43",
     {"--user", "admin"},
     {{"Password : ", "admin"}},
     0,
     "\r\n",
     ""},
    {"EndOfInputAtTheUserPrompt",
     "127.0.14.44",
     {},
     {{"User ID : ", "\x04"}},
     1,
     "\r\n", // the line end typed after the end of input
     "no answer was given to \"User ID :\""},
    {"InterruptedAtThePasswordPrompt",
     "127.0.14.45",
     {"--user", "admin"},
     {{"Password : ", "\x03"}},
     -1,
     "\r\n", // the line end typed after Ctrl+C
     "",
     SIGINT},
};

class PromptOnTheTerminal : public testing::TestWithParam<PromptCase> {};

TEST_P(PromptOnTheTerminal, AsksWithTheLabelAndHidesThePassword) {
    const PromptCase& c = GetParam();
    SimProcess router(c.address, {});
    std::string why;
    ASSERT_TRUE(router.Start(&why)) << why;
    ProgramRun run;
    run.args = {"update"};
    run.args.insert(run.args.end(), c.args.begin(), c.args.end());
    run.args.push_back(c.address);
    run.stdinTerminal = true;
    run.typed = c.typed;
    const ProgramResult result = RunProgram(run);
    const nlohmann::json json = nlohmann::json::parse(router.Finish(), nullptr, false);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.echoed, c.echoed);
    // However the prompt ended, the operator's terminal echoes again.
    EXPECT_TRUE(result.echoAtEnd);
    EXPECT_EQ(result.signal, c.signal);
    if (c.signal != 0)
        return;
    const std::string summary = std::string(c.address) + "  " +
                                (c.reason.empty() ? "finished" : "failed: " + c.reason) + "  ";
    EXPECT_NE(result.err.find("Summary:\n" + summary), std::string::npos) << result.err;
    if (c.reason.empty()) {
        ASSERT_FALSE(json.is_discarded());
        EXPECT_EQ(json["login"]["user"], "admin");
        EXPECT_EQ(json["login"]["password"], "admin");
        EXPECT_EQ(json["state"], "complete");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptOnTheTerminal, testing::ValuesIn(kPrompts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
