// The password in the router's text, as standard output and the log files get it.
#include "cli/SecretMask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: the secrets are added before any text, each text goes to Take in order,
// shown holds what each Take returns, and flushed is what the first Flush then hands back.
struct MaskCase {
    const char* name;
    std::vector<std::string> secrets;
    std::vector<std::string> texts;
    std::vector<std::string> shown; // after each text
    std::string flushed;
    // Lets gtest print a failing row by its name alone instead of dumping every field.
    friend void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name; }
};

// Every secret comes out as four stars whatever its length: in "abcdab-ab" the longer "abcd" wins
// at the start and becomes "****", and each "ab" becomes "****" too. A possible start is held back
// until it fails: "Pass s3" gives "Pass ", then "x\r\n" releases "s3x\r\n".
const MaskCase kMaskCases[] = {
    {"EchoInOneText", {"s3cret"}, {"s3cret\r\n\r\nWelcome.\r\n"}, {"****\r\n\r\nWelcome.\r\n"}, ""},
    {"EchoCutAcrossTexts", {"s3cret"}, {"s3", "cr", "et\r\n"}, {"", "", "****\r\n"}, ""},
    {"AStartThatGoesOnOtherwiseIsShown",
     {"s3cret"},
     {"Pass s3", "x\r\n"},
     {"Pass ", "s3x\r\n"},
     ""},
    {"AStartLeftAtTheEndIsShownAtTheFlush", {"s3cret"}, {"ok s3c"}, {"ok "}, "s3c"},
    {"EveryOccurrence", {"s3cret"}, {"s3crets3cret s3cret"}, {"******** ****"}, ""},
    {"WithoutSecretsNothingChanges", {}, {"s3cret", "s3"}, {"s3cret", "s3"}, ""},
    {"AnEmptySecretMasksNothing", {""}, {"s3cret"}, {"s3cret"}, ""},
    {"TheLongerOfTwoAtOnePlace", {"ab", "abcd"}, {"abcdab-ab"}, {"********-****"}, ""},
    {"ASecretAfterAFalseStart", {"aab"}, {"aaab"}, {"a****"}, ""},
    {"TextWithoutAStartIsNotHeld", {"s3cret"}, {"Password: ", "\r\n"}, {"Password: ", "\r\n"}, ""},
};

class SecretMask : public testing::TestWithParam<MaskCase> {};

TEST_P(SecretMask, ShowsEachSecretAsStars) {
    const MaskCase& c = GetParam();
    CSecretMask mask;
    for (const std::string& secret : c.secrets)
        mask.AddSecret(secret);
    std::vector<std::string> shown;
    for (const std::string& text : c.texts)
        shown.push_back(mask.Take(text));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(mask.Flush(), c.flushed);
    // Held text is cleared on Flush, so a second Flush returns nothing.
    EXPECT_EQ(mask.Flush(), "") << "held text is given once";
}

// Each row's name becomes the test's suffix, so names must stay unique and be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, SecretMask, testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
