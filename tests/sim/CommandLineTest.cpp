// The qrv508-sim program: its options, and the JSON line it prints when it ends.

#include "SimPeers.h"
#include "cli.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

using namespace simtest;

namespace {

// Builds an argv as a shell would hand it over: the program name goes in front as argv[0], and a
// null pointer ends the array. argc counts the words but not that null. The vector is taken by
// value so that each word.data() points into storage that outlives the call to parse_cli.
std::optional<qrv508sim::CliOptions> parse(std::vector<std::string> words, std::string& error) {
    words.insert(words.begin(), "qrv508-sim");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return qrv508sim::parse_cli(static_cast<int>(words.size()), argv.data(), error);
}

// Each option string is decoded into typed fields. "data:7x2,wrq" gives two drop rules: opcode 3
// (TFTP DATA), block 7, count 2, then opcode 2 (WRQ) with no block. "5,last" splits into the set
// {5} plus the message_after_last flag. "error:1" becomes OtherError with code 1. "2:1500" maps
// block 2 to 1500 ms. For --oack-timeout, "none" selects Omit, while any other value is kept as
// text in a Value override.
TEST(CommandLineTest, FaultOptionsReachTheConfig) {
    std::string error;
    auto cli = parse({"--address",
                      "127.0.1.80",
                      "--once",
                      "--drop-in",
                      "data:7x2,wrq",
                      "--drop-out",
                      "ack:420",
                      "--loss-in",
                      "0.1",
                      "--seed",
                      "9",
                      "--oack-timeout",
                      "none",
                      "--oack-blksize",
                      "1024",
                      "--message-at",
                      "5,last",
                      "--error-at",
                      "3",
                      "--error-form",
                      "bare",
                      "--probe-answer",
                      "error:1",
                      "--login-mode",
                      "split",
                      "--delay-at",
                      "2:1500",
                      "--resend-ms",
                      "150",
                      "--no-resend",
                      "--dup-ack-at",
                      "4"},
                     error);
    // ASSERT rather than EXPECT, since every check below dereferences cli. A failed parse prints
    // its message here.
    ASSERT_TRUE(cli) << error;
    const qrv508sim::SimConfig& c = cli->config;
    EXPECT_EQ(c.address, "127.0.1.80");
    EXPECT_TRUE(cli->once);
    ASSERT_EQ(c.drop_in.size(), 2u);
    EXPECT_EQ(c.drop_in[0].opcode, 3);
    EXPECT_EQ(c.drop_in[0].block, 7);
    EXPECT_EQ(c.drop_in[0].count, 2u);
    EXPECT_EQ(c.drop_in[1].opcode, 2);
    // A rule named only by its packet kind leaves the block empty, and it then matches every
    // block.
    EXPECT_FALSE(c.drop_in[1].block);
    ASSERT_EQ(c.drop_out.size(), 1u);
    EXPECT_EQ(c.drop_out[0].block, 420);
    EXPECT_DOUBLE_EQ(c.loss_in, 0.1);
    EXPECT_EQ(c.seed, 9u);
    EXPECT_EQ(c.oack_timeout.kind, qrv508sim::OackOverride::Kind::Omit);
    EXPECT_EQ(c.oack_blksize.kind, qrv508sim::OackOverride::Kind::Value);
    EXPECT_EQ(c.oack_blksize.value, "1024");
    EXPECT_EQ(c.message_at, (std::set<std::uint16_t>{5}));
    EXPECT_TRUE(c.message_after_last);
    EXPECT_EQ(c.error_at, 3);
    EXPECT_EQ(c.error_form, qrv508sim::TextForm::Bare);
    EXPECT_EQ(c.probe_answer, qrv508sim::ProbeAnswer::OtherError);
    EXPECT_EQ(c.probe_error_code, 1);
    EXPECT_EQ(c.login_mode, qrv508sim::LoginMode::Split);
    EXPECT_EQ(c.delay_at.at(2), std::chrono::milliseconds(1500));
    EXPECT_EQ(c.resend_interval, std::chrono::milliseconds(150));
    EXPECT_FALSE(c.resend);
    EXPECT_EQ(c.dup_ack_at, (std::set<std::uint16_t>{4}));
}

// Each entry holds one out-of-range value, one malformed value, one unknown option or one stray
// positional word. Both halves of the contract are checked: no options come back, and the error
// text is filled in.
TEST(CommandLineTest, BadValuesAreRefused) {
    const std::vector<std::vector<std::string>> bad = {
        {"--loss-in", "1.5"},      {"--loss-out", "nan"},     {"--drop-in", "datum:3"},
        {"--drop-out", "ack:x"},   {"--message-at", "first"}, {"--probe-answer", "dat"},
        {"--login-mode", "mute"},  {"--delay-at", "3"},       {"--resend-ms", "0"},
        {"--error-form", "short"}, {"--frobnicate"},          {"stray"}};
    for (const auto& words : bad) {
        std::string error;
        // words[0] names the failing entry in the test output.
        EXPECT_FALSE(parse(words, error)) << words[0];
        EXPECT_FALSE(error.empty()) << words[0];
    }
}

// An option may be shortened while only one option starts so; a shared start is refused.
TEST(CommandLineTest, ShortenedOptionsAreTakenOnlyWhenUnambiguous) {
    // An empty error means the words must parse; otherwise it is the exact message expected.
    struct Case {
        std::vector<std::string> words;
        std::string error; // empty: accepted
    };
    // "--addr", "--no", "--oack-b" and "--see" each begin only one option. "--resend", "--a",
    // "--oack", "--login" and "--error" each begin more than one, such as --oack-timeout and
    // --oack-blksize. An ambiguous start gets the same message as an unknown option.
    const std::vector<Case> cases = {
        {{"--addr", "127.0.1.83"}, ""},
        {{"--no"}, ""},
        {{"--oack-b", "512"}, ""},
        {{"--see", "4"}, ""},
        {{"--resend", "100"}, "unknown option or missing value: --resend"},
        {{"--a", "127.0.1.83"}, "unknown option or missing value: --a"},
        {{"--oack", "512"}, "unknown option or missing value: --oack"},
        {{"--login", "3"}, "unknown option or missing value: --login"},
        {{"--error", "3"}, "unknown option or missing value: --error"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto cli = parse(c.words, error);
        EXPECT_EQ(cli.has_value(), c.error.empty()) << c.words[0] << ": " << error;
        EXPECT_EQ(error, c.error) << c.words[0];
    }
    // The four accepted shortenings, given together, must each land in their own field.
    std::string error;
    auto cli = parse({"--addr", "127.0.1.83", "--no", "--oack-b", "512", "--see", "4"}, error);
    ASSERT_TRUE(cli) << error;
    EXPECT_EQ(cli->config.address, "127.0.1.83");
    EXPECT_FALSE(cli->config.resend);
    EXPECT_EQ(cli->config.oack_blksize.value, "512");
    EXPECT_EQ(cli->config.seed, 4u);
}

// Gathers the program's whole output. fgets hands back at most one line of up to 4095 bytes per
// call, and the loop ends at end of file, that is, once the program has exited and closed its end
// of the pipe.
std::string read_all(FILE* pipe) {
    std::string out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    return out;
}

// 3 × 4096 + 100 = 12388 bytes. With a block size of 4096 that is three full blocks plus one of
// 100 bytes, which is why four ACKs and "bytes":12388 are expected.
TEST(CommandLineTest, OnceEndsAfterTheTransferWithOneJsonLineAndSavesTheImage) {
    const std::string saved = write_temp_file({});
    // timeout 30 bounds a program that fails to end on its own. --once makes it exit after one
    // transfer, and --save writes the received image to the temporary file.
    const std::string command = std::string("timeout 30 ") + QRV508_SIM_BINARY +
                                " --address 127.0.1.81 --once --resend-ms 200 --linger-ms 200"
                                " --save " +
                                saved;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // The output is drained on its own thread while this thread does the upload.
    // std::launch::async forces a real thread rather than a deferred call.
    auto output = std::async(std::launch::async, [pipe] { return read_all(pipe); });

    UdpPeer peer;
    const Bytes image = test_image(3 * 4096 + 100);
    UploadOutcome outcome;
    // The program binds its ports a moment after it starts: knock until it answers.
    for (int attempt = 0; attempt < 50 && !outcome.answered; ++attempt)
        outcome = upload(peer, "127.0.1.81", image, 4096, {{"blksize", "4096"}}, 200ms);
    EXPECT_EQ(outcome.blocks_acknowledged, 4u);

    // Twenty seconds for the program to finish and close the pipe; past that the test fails
    // instead of blocking on get().
    ASSERT_EQ(output.wait_for(20s), std::future_status::ready);
    const std::string line = output.get();
    // pclose returns the shell's exit status. timeout would report a nonzero status if it had had
    // to kill the program.
    EXPECT_EQ(::pclose(pipe), 0);
    // Exactly one newline means exactly one JSON line was printed.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    EXPECT_NE(line.find("\"state\":\"complete\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"bytes\":12388,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"sha256\":\"" + sha256_of(image) + "\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"options\":{\"blksize\":\"4096\"}"), std::string::npos) << line;

    // The saved file must hold the same bytes that were sent. The temporary file is then removed.
    std::ifstream file(saved, std::ios::binary);
    const Bytes written{std::istreambuf_iterator<char>(file), {}};
    EXPECT_TRUE(written == image);
    std::remove(saved.c_str());
}

// The shell starts the simulator in the background, keeps its pid, sends TERM after one second,
// and waits for it, so the JSON line still reaches the pipe.
TEST(CommandLineTest, SigtermEndsTheProgramWithItsJsonLine) {
    // Not timeout(1): it follows the TERM with a CONT, which can cancel the stop that the leak
    // checker's tracer waits for at exit, and the sanitized simulator then never ends.
    const std::string command =
        std::string(QRV508_SIM_BINARY) +
        " --address 127.0.1.82 & sim=$!; sleep 1; kill -TERM $sim; wait $sim";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    auto output = std::async(std::launch::async, [pipe] { return read_all(pipe); });
    ASSERT_EQ(output.wait_for(20s), std::future_status::ready);
    const std::string line = output.get();
    ::pclose(pipe);
    // No transfer and no login took place, so both parts of the summary report "none".
    EXPECT_NE(line.find("{\"state\":\"none\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"login\":{\"outcome\":\"none\""), std::string::npos) << line;
}

} // namespace
