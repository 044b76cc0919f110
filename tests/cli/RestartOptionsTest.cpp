// --wait-back[=SECONDS] and --resume as the command line reads them.
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// One command line and what parsing it should give. The other fields are checked only when error
// is empty.
struct OptionsCase {
    const char* name;
    std::vector<std::string> args;
    // 300 when --wait-back is given with no value, and 0 when it is absent.
    UINT waitBackS;
    bool resume;
    std::vector<std::string> addresses;
    std::string error; // "" when taken
};

std::ostream& operator<<(std::ostream& out, const OptionsCase& c) {
    return out << c.name;
}

// An error case expects exactly one line of text, and its other fields are placeholders. The range
// 1 to 86400 allows up to a day, so 0 and 86401 are both refused.
const OptionsCase kOptions[] = {
    {"NoWatchByDefault", {"update", "127.0.0.2"}, 0, false, {"127.0.0.2"}, ""},
    {"AloneItWaitsFiveMinutes",
     {"update", "--wait-back", "127.0.0.2"},
     300,
     false,
     {"127.0.0.2"},
     ""},
    {"AloneAtTheEnd", {"update", "127.0.0.2", "--wait-back"}, 300, false, {"127.0.0.2"}, ""},
    {"WithItsValue", {"update", "--wait-back=45", "127.0.0.2"}, 45, false, {"127.0.0.2"}, ""},
    // No router's address is a bare number: the number after it is its value.
    {"WithItsValueAfterASpace",
     {"update", "--wait-back", "45", "127.0.0.2", "127.0.0.3"},
     45,
     false,
     {"127.0.0.2", "127.0.0.3"},
     ""},
    {"Resume",
     {"update", "--resume", "--summary-json", "s.json", "--wait-back", "127.0.0.2"},
     300,
     true,
     {"127.0.0.2"},
     ""},
    {"ZeroIsNoWindow",
     {"update", "--wait-back=0", "127.0.0.2"},
     0,
     false,
     {},
     "--wait-back: Value 0 not in range 1 to 86400"},
    {"NotANumber",
     {"update", "--wait-back=soon", "127.0.0.2"},
     0,
     false,
     {},
     "--wait-back: Value soon not in range 1 to 86400"},
    {"MoreThanADay",
     {"update", "--wait-back", "86401", "127.0.0.2"},
     0,
     false,
     {},
     "--wait-back: Value 86401 not in range 1 to 86400"},
    {"ResumeWithoutASummary",
     {"update", "--resume", "127.0.0.2"},
     0,
     false,
     {},
     "--resume needs --summary-json FILE, the summary of the run to go on with"},
    {"NotForSearch",
     {"search", "--resume"},
     0,
     false,
     {},
     "The following argument was not expected: --resume"},
};

class RestartOptions : public testing::TestWithParam<OptionsCase> {};

// The pointers come from strings in the static case table, so they stay valid throughout parsing.
TEST_P(RestartOptions, AreReadOrRefusedWithOneLine) {
    const OptionsCase& c = GetParam();
    std::vector<const char*> argv = {"movaran"};
    for (const std::string& arg : c.args)
        argv.push_back(arg.c_str());
    // "movaran" fills argv[0], just as a real command line starts with the program's name.
    const CCommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    // A refused line must report Invalid with exactly the expected text. Nothing else is compared.
    if (!c.error.empty()) {
        EXPECT_EQ(line.m_eCommand, ECommand::Invalid);
        EXPECT_EQ(line.m_strError, c.error);
        return;
    }
    // Every accepted case is an update, so another command here means the parse went wrong.
    ASSERT_EQ(line.m_eCommand, ECommand::Update) << line.m_strError;
    EXPECT_EQ(line.m_nWaitBackS, c.waitBackS);
    EXPECT_EQ(line.m_bResume, c.resume);
    EXPECT_EQ(line.m_addressTexts, c.addresses);
}

// The case's name becomes the test's name, so each name must be a valid identifier and unique.
INSTANTIATE_TEST_SUITE_P(Cases, RestartOptions, testing::ValuesIn(kOptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestartOptions, TheHelpListsThemUnderAHeadingOfTheirOwn) {
    const std::string help = CommandLineHelp();
    const std::size_t heading = help.find("Restarts and resumed runs");
    ASSERT_NE(heading, std::string::npos) << help;
    EXPECT_NE(help.find("--wait-back [SECONDS]", heading), std::string::npos) << help;
    EXPECT_NE(help.find("--resume", heading), std::string::npos) << help;
    // Looked for anywhere in the help, not only under the heading.
    EXPECT_NE(help.find("(300 when given alone)"), std::string::npos) << help;
}

} // namespace
