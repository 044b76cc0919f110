// The login service on TCP 23, driven by a plain TCP client.

#include "SimPeers.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace simtest;
using qrv508sim::LoginMode;
using qrv508sim::LoginOutcome;

namespace {

// A fast test configuration, as set up by quick_config, with only the login behaviour changed.
qrv508sim::SimConfig login_config(const char* address, LoginMode mode) {
    qrv508sim::SimConfig config = quick_config(address);
    config.login_mode = mode;
    return config;
}

// One login attempt. The answers are sent byte for byte, line endings included. accepted is the
// expected verdict, and user_seen is the user name the simulator must record, without its line
// ending.
struct CredentialCase {
    const char* name;
    const char* address;
    const char* user_answer;
    const char* password_answer;
    bool accepted;
    const char* user_seen;
};

// Names the case in test output, in place of its bytes.
void PrintTo(const CredentialCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case gets its own loopback address, so every simulator binds ports that no other case uses.
class CredentialTest : public testing::TestWithParam<CredentialCase> {};

TEST_P(CredentialTest, PromptOrErrorAfterBothAnswers) {
    const CredentialCase& c = GetParam();
    qrv508sim::Simulator router(login_config(c.address, LoginMode::Normal));
    ASSERT_TRUE(router.start());
    TcpClient client(c.address);
    ASSERT_TRUE(client.connected());

    // The user prompt must come alone; the password prompt may only follow the answer to it.
    const std::string greeting = client.read_until("USER_ID", 5s);
    EXPECT_NE(greeting.find("USER_ID"), std::string::npos) << greeting;
    EXPECT_EQ(greeting.find("Password"), std::string::npos);
    client.send(c.user_answer);
    EXPECT_NE(client.read_until("Password", 5s).find("Password"), std::string::npos);
    client.send(c.password_answer);
    // The read stops at the prompt character or at the error word, whichever the case expects, or
    // after five seconds.
    const std::string verdict = client.read_until(c.accepted ? ">" : "Error", 5s);
    if (c.accepted) {
        EXPECT_NE(verdict.find('>'), std::string::npos) << verdict;
        EXPECT_EQ(verdict.find("rror"), std::string::npos) << verdict;
        // An accepted session is kept open; a refused one is hung up within three seconds.
        EXPECT_FALSE(client.closed_within(300ms));
    } else {
        EXPECT_NE(verdict.find("Error"), std::string::npos) << verdict;
        EXPECT_EQ(verdict.find('>'), std::string::npos) << verdict;
        EXPECT_TRUE(client.closed_within(3s));
    }
    // The summary must show one connection, the verdict, and the user name as typed.
    const qrv508sim::LoginSummary login = router.result().login;
    EXPECT_EQ(login.connections, 1u);
    EXPECT_EQ(login.outcome, c.accepted ? LoginOutcome::Accepted : LoginOutcome::Refused);
    EXPECT_EQ(login.user, c.user_seen);
}

// Both "admin\r" and "admin\r\n" record "admin", so a trailing LF is stripped as well as the CR. A
// wrong user is recorded as typed ("root"), and bare CRs record an empty name.
INSTANTIATE_TEST_SUITE_P(
    Answers, CredentialTest,
    testing::Values(CredentialCase{"right", "127.0.1.20", "admin\r", "admin\r", true, "admin"},
                    CredentialCase{"right_with_line_feeds", "127.0.1.21", "admin\r\n", "admin\r\n",
                                   true, "admin"},
                    CredentialCase{"wrong_password", "127.0.1.22", "admin\r", "secret\r", false,
                                   "admin"},
                    CredentialCase{"wrong_user", "127.0.1.23", "root\r", "admin\r", false, "root"},
                    CredentialCase{"empty_answers", "127.0.1.24", "\r", "\r", false, ""}),
    [](const testing::TestParamInfo<CredentialCase>& info) { return info.param.name; });

// Refuse mode keeps the normal prompt sequence but rejects even the right login.
TEST(LoginFaultTest, RefuseModeAnswersErrorEvenToTheRightLogin) {
    qrv508sim::Simulator router(login_config("127.0.1.25", LoginMode::Refuse));
    ASSERT_TRUE(router.start());
    TcpClient client("127.0.1.25");
    ASSERT_TRUE(client.connected());
    // These reads only pace the exchange; their text is not checked.
    client.read_until("USER_ID", 5s);
    client.send("admin\r");
    client.read_until("Password", 5s);
    client.send("admin\r");
    EXPECT_NE(client.read_until("Error", 5s).find("Error"), std::string::npos);
    EXPECT_EQ(router.result().login.outcome, LoginOutcome::Refused);
}

// No prompt is waited for. The line must stay open for 1.5 s, and the connection counts even
// though the login never finishes, leaving it Incomplete.
TEST(LoginFaultTest, SilentServiceSaysNothingAndKeepsTheLineOpen) {
    qrv508sim::Simulator router(login_config("127.0.1.26", LoginMode::Silent));
    ASSERT_TRUE(router.start());
    TcpClient client("127.0.1.26");
    ASSERT_TRUE(client.connected());
    client.send("admin\r");
    EXPECT_FALSE(client.closed_within(1500ms)) << "closed, or said something";
    EXPECT_EQ(router.result().login.connections, 1u);
    EXPECT_EQ(router.result().login.outcome, LoginOutcome::Incomplete);
}

// In close mode the server ends the connection straight away, which closed_within sees as a recv
// of zero.
TEST(LoginFaultTest, CloseModeHangsUpAtOnce) {
    qrv508sim::Simulator router(login_config("127.0.1.27", LoginMode::Close));
    ASSERT_TRUE(router.start());
    TcpClient client("127.0.1.27");
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(client.closed_within(3s));
}

// split_gap sets the pause between the two segments of each prompt. At 400 ms the first read_once
// returns only the first half.
TEST(LoginFaultTest, SplitModeCutsEachPromptWordAcrossTwoSegments) {
    qrv508sim::SimConfig config = login_config("127.0.1.28", LoginMode::Split);
    config.split_gap = 400ms;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    TcpClient client("127.0.1.28");
    ASSERT_TRUE(client.connected());

    for (const auto& [word, answer] :
         {std::pair{"USER_ID", "admin\r"}, std::pair{"Password", "admin\r"}}) {
        // The first segment must not hold the whole word.
        const auto first = client.read_once(5s);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->find(word), std::string::npos) << *first;
        // The rest is read on top of the first segment, so the word, though split, is found whole.
        const std::string whole = client.read_until(word, 5s, *first);
        EXPECT_NE(whole.find(word), std::string::npos) << whole;
        client.send(answer);
    }
    EXPECT_NE(client.read_until(">", 5s).find('>'), std::string::npos);
    EXPECT_EQ(router.result().login.outcome, LoginOutcome::Accepted);
}

// Nothing is sent. The USER_ID prompt, a zero byte and the Password prompt all arrive unanswered,
// and std::string keeps the NUL so find('\0') can locate it.
TEST(LoginFaultTest, NulModeHidesAPasswordPromptBehindAZeroByte) {
    qrv508sim::Simulator router(login_config("127.0.1.29", LoginMode::Nul));
    ASSERT_TRUE(router.start());
    TcpClient client("127.0.1.29");
    ASSERT_TRUE(client.connected());
    const std::string text = client.read_until("Password", 5s);
    const std::size_t nul = text.find('\0');
    ASSERT_NE(nul, std::string::npos);
    const std::string before = text.substr(0, nul);
    EXPECT_NE(before.find("USER_ID"), std::string::npos);
    EXPECT_EQ(before.find("Password"), std::string::npos);
    EXPECT_NE(text.find("Password", nul), std::string::npos);
}

// A single read of at most 1024 bytes holds only filler. The prompt comes after more than 1024
// bytes in all.
TEST(LoginFaultTest, FloodModeNeedsASecondReadForTheUserIdPrompt) {
    qrv508sim::Simulator router(login_config("127.0.1.30", LoginMode::Flood));
    ASSERT_TRUE(router.start());
    TcpClient client("127.0.1.30");
    ASSERT_TRUE(client.connected());
    const auto first = client.read_once(5s, 1024);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->find("USER_ID"), std::string::npos);
    const std::string rest = client.read_until("USER_ID", 5s);
    EXPECT_NE(rest.find("USER_ID"), std::string::npos);
    EXPECT_GT(first->size() + rest.size(), 1024u);
}

// With a 600 ms login delay, a 300 ms read sees nothing, and the greeting arrives later.
TEST(LoginFaultTest, LoginDelayHoldsBackEveryText) {
    qrv508sim::SimConfig config = login_config("127.0.1.31", LoginMode::Normal);
    config.login_delay = 600ms;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    TcpClient client("127.0.1.31");
    ASSERT_TRUE(client.connected());
    EXPECT_FALSE(client.read_once(300ms)) << "the greeting came early";
    EXPECT_NE(client.read_until("USER_ID", 5s).find("USER_ID"), std::string::npos);
}

} // namespace
