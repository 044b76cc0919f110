// The login against routers that say exactly what each case needs, one case per process so
// that the cases that end by their timer run side by side.
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"
#include "tests/support/ScriptedRouter.h"

#include <gtest/gtest.h>

using namespace movaran::test;

namespace {

// How a row is expected to end; the test picks its waits and checks from this value alone.
enum class End {
    Upload,  // the command prompt was seen: connection closed, upload started, still Busy
    Silent,  // ended without a line of its own, controls back
    Timeout, // ended by the login timer with "Timeout !!", controls back
};

// One row of the table: the router script, the operator's answers in the order the prompts open,
// the prompt labels expected in that order, and the exact bytes the router must receive, e.g.
// "admin\rwrong\r" for two typed answers.
struct LoginCase {
    const char* name;
    // Each row has an octet of its own, so each scripted router listens on an address no other row
    // uses, and rows can run at the same time.
    int host; // last octet of 127.0.4.x
    std::vector<RouterStep> router;
    std::vector<Answer> answers;
    std::vector<std::string> labels;
    std::string sent; // what the router receives
    End end;
    // Lets gtest print a failing row by its name instead of dumping its vectors.
    friend void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }
};

// What the log must show of the router's texts: each one up to its first zero byte.
std::string LoggedText(const std::vector<RouterStep>& script) {
    // find returns npos when the text holds no zero byte, and substr(0, npos) then keeps the whole
    // text; for "USER_ID: \0Password: " only "USER_ID: " is logged.
    std::string text;
    for (const RouterStep& step : script)
        if (step.kind == RouterStep::Say)
            text += step.text.substr(0, step.text.find('\0'));
    return text;
}

// The labels the dialog gives the two prompts; a row's labels list them once per prompt opened, so
// a password asked twice appears twice.
const char* const kUser = "User ID :";
const char* const kPassword = "Password :";

// The usual start: the user-ID and password prompts, each answered.
std::vector<RouterStep> UpToPassword(std::vector<RouterStep> rest) {
    // Each Say is followed by AwaitAnswer, so the router holds its next text until the operator's
    // answer has arrived; the rest of the script comes after the second answer.
    std::vector<RouterStep> script = {Say("USER_ID: "), AwaitAnswer(), Say("\r\nPassword: "),
                                      AwaitAnswer()};
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

// Hosts run from 10 upward and are all distinct. Rows ending in Timeout wait for the login timer,
// which is why each row runs in its own process.
const LoginCase kCases[] = {
    {"BothWordsInOneTextAskForThePassword",
     10,
     {Say("USER_ID / Password: "), AwaitAnswer(), Say("\r\nQRV508> ")},
     {Type("secret")},
     {kPassword},
     "secret\r",
     End::Upload},
    {"PasswordPromptWithoutUserIdPrompt",
     11,
     {Say("Password: "), AwaitAnswer(), Say("\r\nQRV508> ")},
     {Type("pw")},
     {kPassword},
     "pw\r",
     End::Upload},
    {"CommandPromptFirstDoesNothing", 12, {Say("QRV508> ")}, {}, {}, "", End::Timeout},
    {"CommandPromptBeforeThePasswordDoesNothing",
     13,
     {Say("USER_ID: "), AwaitAnswer(), Pause(300), Say("\r\nQRV508> ")},
     {Type("admin")},
     {kUser},
     "admin\r",
     End::Timeout},
    {"ErrorAfterThePasswordEndsSilently",
     14,
     UpToPassword({Say("\r\nLogin Error\r\n")}),
     {Type("admin"), Type("wrong")},
     {kUser, kPassword},
     "admin\rwrong\r",
     End::Silent},
    {"LowerCaseErrorAfterThePasswordEndsSilently",
     15,
     UpToPassword({Say("\r\nlogin error> ")}),
     {Type("admin"), Type("wrong")},
     {kUser, kPassword},
     "admin\rwrong\r",
     End::Silent},
    {"PasswordWithErrorAsksAgain",
     16,
     UpToPassword({Say("\r\nError\r\nPassword: "), AwaitAnswer(), Say("\r\nQRV508> ")}),
     {Type("admin"), Type("wrong"), Type("right")},
     {kUser, kPassword, kPassword},
     "admin\rwrong\rright\r",
     End::Upload},
    {"UserIdAfterThePasswordStartsOver",
     17,
     UpToPassword({Say("\r\nUSER_ID: "), AwaitAnswer(), Say("\r\nPassword: "), AwaitAnswer(),
                   Say("\r\nQRV508> ")}),
     {Type("a"), Type("b"), Type("c"), Type("d")},
     {kUser, kPassword, kUser, kPassword},
     "a\rb\rc\rd\r",
     End::Upload},
    {"CapitalErrorDoesNotEndIt",
     18,
     UpToPassword({Say("\r\nERROR 7\r\n"), Pause(500), Say("QRV508> ")}),
     {Type("admin"), Type("admin")},
     {kUser, kPassword},
     "admin\radmin\r",
     End::Upload},
    {"ErrorBeforeThePasswordDoesNotEndIt",
     19,
     {Say("boot error\r\n"), Pause(500), Say("USER_ID: "), AwaitAnswer(), Say("\r\nError 3\r\n"),
      Pause(500), Say("Password: "), AwaitAnswer(), Say("\r\nQRV508> ")},
     {Type("admin"), Type("admin")},
     {kUser, kPassword},
     "admin\radmin\r",
     End::Upload},
    {"WordSplitAcrossTwoTextsIsFound",
     20,
     {Say("USER"), Pause(300), Say("_ID: "), AwaitAnswer(), Say("\r\nPass"), Pause(300),
      Say("word: "), AwaitAnswer(), Say("\r\nQRV508> ")},
     {Type("admin"), Type("admin")},
     {kUser, kPassword},
     "admin\radmin\r",
     End::Upload},
    {"EmptyEntrySendsALoneCarriageReturn",
     21,
     UpToPassword({Say("\r\nQRV508> ")}),
     {Type(""), Type("")},
     {kUser, kPassword},
     "\r\r",
     End::Upload},
    {"ZeroByteEndsTheText",
     22,
     {Say(std::string("USER_ID: \0Password: ", 20)), AwaitAnswer(), Say("\r\nPassword: "),
      AwaitAnswer(), Say("\r\nQRV508> ")},
     {Type("admin"), Type("admin")},
     {kUser, kPassword},
     "admin\radmin\r",
     End::Upload},
    {"LongTextIsReadOverSeveralPasses",
     23,
     UpToPassword({Say("\r\n" + std::string(2500, '*') + "\r\nQRV508> ")}),
     {Type("admin"), Type("admin")},
     {kUser, kPassword},
     "admin\radmin\r",
     End::Upload},
    // The first pass reads 1024 bytes, so the word is cut in two.
    {"WordAcrossTheEndOfAReadIsFound",
     24,
     {Say(std::string(1020, '*') + "USER_ID: "), AwaitAnswer()},
     {Type("admin")},
     {kUser},
     "admin\r",
     End::Timeout},
    {"CancelledUserIdPromptEndsWithoutALine",
     25,
     {Say("USER_ID: "), AwaitAnswer()},
     {CancelIt()},
     {kUser},
     "",
     End::Silent},
    {"CancelledPasswordPromptEndsWithoutALine",
     26,
     UpToPassword({}),
     {Type("admin"), CancelIt()},
     {kUser, kPassword},
     "admin\r",
     End::Silent},
    {"AnswersGoOutAsUtf8",
     27,
     UpToPassword({Say("\r\nQRV508> ")}),
     {Type("J\xc3\xbcrgen"), Type("\xcf\x80\xe2\x82\xac")},
     {kUser, kPassword},
     "J\xc3\xbcrgen\r\xcf\x80\xe2\x82\xac\r",
     End::Upload},
    {"ErrorWordSplitAfterThePasswordEndsSilently",
     29,
     UpToPassword({Say("\r\nLogin Er"), Pause(300), Say("ror\r\n")}),
     {Type("admin"), Type("wrong")},
     {kUser, kPassword},
     "admin\rwrong\r",
     End::Silent},
    {"WordSplitInManyPiecesIsFound",
     30,
     {Say("P"), Pause(200), Say("as"), Pause(200), Say("sw"), Pause(200), Say("ord: "),
      AwaitAnswer(), Say("\r\nQRV508> ")},
     {Type("pw")},
     {kPassword},
     "pw\r",
     End::Upload},
    // A word answered is not asked again because the next text follows it.
    {"AnsweredWordIsNotFoundAgain",
     31,
     {Say("USER_ID"), AwaitAnswer(), Say("\r\n"), Pause(300), Say("Password"), AwaitAnswer(),
      Say("\r\n"), Pause(300), Say("QRV508> ")},
     {Type("admin"), Type("admin")},
     {kUser, kPassword},
     "admin\radmin\r",
     End::Upload},
    // The bytes after a zero byte are not the router's text, so a word does not go on past it.
    {"WordCutByAZeroByteIsNotJoined",
     32,
     {Say(std::string("USE\0", 4)), Pause(300), Say("R_ID: ")},
     {},
     {},
     "",
     End::Timeout},
};

class LoginTransition : public testing::TestWithParam<LoginCase> {};

TEST_P(LoginTransition, EndsAsTheRouterAndTheOperatorLeadIt) {
    const LoginCase& c = GetParam();
    const std::string address = "127.0.4." + std::to_string(c.host);
    ScriptedRouter router(address, c.router);
    // If the scripted router could not take its address, nothing after this would mean anything,
    // so the row stops here.
    ASSERT_TRUE(router.Ready());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // The operator is made before the update is pressed, so it is already in place when the
        // first prompt opens; it answers with c.answers in order.
        Operator person(window, c.answers);
        PressUpdate(window, address.c_str());

        // The log always starts with the login line, then holds the router's texts, each cut at
        // its first zero byte.
        const std::string logged = kLoginStarted + LoggedText(c.router);
        switch (c.end) {
        // The command prompt ends the login: the router must see the write request within 30 s.
        // The log then gains an empty line pair, the controls stay busy while the upload runs, and
        // the socket stays in LOGIN_DONE.
        case End::Upload:
            ASSERT_TRUE(WaitFor([&] { return router.SawWriteRequest(); }, 30000))
                << "no upload; log: " << Log(window);
            EXPECT_EQ(Log(window), logged + "\r\n\r\n");
            EXPECT_EQ(StatesOf(window), kBusy) << "the upload restores the controls";
            EXPECT_EQ(dlg.m_loginSocket.m_nState, CLoginSocket::LOGIN_DONE);
            break;
        // Both endings give the controls back. Only the timer adds "Timeout !!\r\n" to the log,
        // and neither may start an upload.
        case End::Silent:
        case End::Timeout:
            ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000))
                << "still busy; log: " << Log(window);
            EXPECT_EQ(Log(window), logged + (c.end == End::Timeout ? "Timeout !!\r\n" : ""));
            EXPECT_FALSE(router.SawWriteRequest());
            break;
        }
        // These checks hold for every ending: the login is quiet, the router saw its connection
        // closed within 5 s, and the labels, the open prompt and the received bytes match the row.
        EXPECT_TRUE(LoginQuiet(dlg));
        EXPECT_TRUE(WaitFor([&] { return router.SawClose(); }, 5000));
        EXPECT_EQ(person.Labels(), c.labels);
        EXPECT_FALSE(person.PromptOpen());
        EXPECT_EQ(router.Received(), c.sent);
    });
}

// Each instance is named after its row's name, so each name must be a valid identifier and unique
// within the table.
INSTANTIATE_TEST_SUITE_P(LoginRows, LoginTransition, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LoginCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
