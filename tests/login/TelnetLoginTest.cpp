// The login against a router that speaks telnet: its options are refused once each, ahead of
// the answers; its commands never reach the log; what it sends as text is logged and searched
// as a plain router's text would be.
#include "tests/support/LoginWindow.h"
#include "tests/support/Operator.h"
#include "tests/support/ScriptedRouter.h"

#include <gtest/gtest.h>

using namespace movaran::test;
using namespace std::string_literals;

namespace {

struct TelnetCase {
    const char* name;
    int host; // last octet of 127.0.4.x
    std::vector<RouterStep> router;
    std::string logged; // the router's part of the log
    std::string sent;   // everything the router receives
    bool uploads;       // else the login ends by its timer
    friend void PrintTo(const TelnetCase& c, std::ostream* os) { *os << c.name; }
};

// What a daemon asks before its login program starts, and what the program is then refused.
const std::string kOpening = "\xff\xfd\x18\xff\xfd\x20\xff\xfd\x23\xff\xfd\x27"s;
const std::string kOpeningRefused = "\xff\xfc\x18\xff\xfc\x20\xff\xfc\x23\xff\xfc\x27"s;
const std::string kEchoAndSga = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x01"s;
const std::string kEchoAndSgaRefused = "\xff\xfe\x01\xff\xfe\x03\xff\xfc\x01"s;

const TelnetCase kTelnetCases[] = {
    {"OptionsAreRefusedBeforeTheAnswers",
     60,
     {Say(kOpening), Pause(300), Say(kEchoAndSga + "\r\nUSER_ID: "), AwaitAnswer(),
      Say("\r\nPassword: "), AwaitAnswer(), Say("\r\nQRV508> ")},
     "\r\nUSER_ID: \r\nPassword: \r\nQRV508> ",
     kOpeningRefused + kEchoAndSgaRefused + "admin\rsecret\r",
     true},
    {"AnOptionAskedAgainIsNotAnsweredAgain",
     61,
     {Say(kEchoAndSga + "USER_ID: "), AwaitAnswer(), Say(kEchoAndSga + "\r\nPassword: "),
      AwaitAnswer(), Say("\xff\xfd\x01\r\nQRV508> "s)},
     "USER_ID: \r\nPassword: \r\nQRV508> ",
     kEchoAndSgaRefused + "admin\rsecret\r",
     true},
    {"SubnegotiationsAndCommandsStayOutOfTheLog",
     62,
     {Say("\xff\xfa\x18\x01\xff\xf0\xff\xf1USER\xff\xf9_ID: "s), AwaitAnswer(),
      Say("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\r\nPassword: "s), AwaitAnswer(),
      Say("\r\nQRV508> \xff\xf9"s)},
     "USER_ID: \r\nPassword: \r\nQRV508> ",
     "admin\rsecret\r",
     true},
    {"CrNulIsCr",
     63,
     {Say("\xff\xf1\r\0\r\nUSER_ID: "s), AwaitAnswer(), Say("\r\0\nPassword: "s), AwaitAnswer(),
      Say("\r\nQRV508> ")},
     "\r\r\nUSER_ID: \r\nPassword: \r\nQRV508> ",
     "admin\rsecret\r",
     true},
    {"ACommandCutAcrossTextsIsTakenWhole",
     64,
     {Say("\xff"s), Pause(300), Say("\xfd\x18USER_ID: \xff\xfa"s), AwaitAnswer(),
      Say("\x18\x01\xff"s), Pause(300), Say("\xf0\r\nPassword: "s), AwaitAnswer(),
      Say("\r\nQRV508> ")},
     "USER_ID: \r\nPassword: \r\nQRV508> ",
     "\xff\xfc\x18"
     "admin\rsecret\r"s,
     true},
    {"NegotiationAloneEndsByTheTimer", 65, {Say(kOpening)}, "", kOpeningRefused, false},
};

class TelnetLogin : public testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetLogin, RefusesOptionsAndLogsTheText) {
    const TelnetCase& c = GetParam();
    const std::string address = "127.0.4." + std::to_string(c.host);
    ScriptedRouter router(address, c.router);
    ASSERT_TRUE(router.Ready());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        Operator person(window, {Type("admin"), Type("secret")});
        PressUpdate(window, address.c_str());
        if (c.uploads) {
            ASSERT_TRUE(WaitFor([&] { return router.SawWriteRequest(); }, 30000))
                << "no upload; log: " << Log(window);
            EXPECT_EQ(Log(window), kLoginStarted + c.logged + "\r\n\r\n");
        } else {
            ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000))
                << "still busy; log: " << Log(window);
            EXPECT_EQ(Log(window), kLoginStarted + c.logged + "Timeout !!\r\n");
        }
        EXPECT_TRUE(WaitFor([&] { return router.SawClose(); }, 5000));
        EXPECT_EQ(router.Received(), c.sent);
    });
}

INSTANTIATE_TEST_SUITE_P(TelnetRows, TelnetLogin, testing::ValuesIn(kTelnetCases),
                         [](const testing::TestParamInfo<TelnetCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
