// The router's login text through the telnet filter: what stays text, what is refused, and that
// a command cut across reads is taken as if it had come in one.
#include "net/TelnetFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// A row holds the bytes received, the text that must come through, and the replies the filter must
// produce in order.
struct FilterCase {
    const char* name;
    std::string received; // everything the router sent, in order
    std::string text;
    std::string refusals;
};

// A free function beside FilterCase, where gtest finds it, so a failing row prints as its name.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

// Most rows begin with IAC NOP ("\xff\xf1") because CR NUL folds to CR only once telnet has been
// seen. In the plain-text row "\r\0" and the stray "\xfe\xfa" pass untouched. Repeated DO or WILL
// for the same option is refused once per direction.
const FilterCase kCases[] = {
    {"PlainTextPassesAsItIs", "USER_ID: \r\0x\r\n\xfe\xfa"s, "USER_ID: \r\0x\r\n\xfe\xfa"s, ""},
    {"DoIsRefusedWithWont", "\xff\xfd\x18USER_ID: "s, "USER_ID: ", "\xff\xfc\x18"s},
    {"WillIsRefusedWithDont", "\xff\xfb\x01\xff\xfb\x03"s, "", "\xff\xfe\x01\xff\xfe\x03"s},
    {"DontAndWontNeedNoAnswer", "\xff\xfe\x01\xff\xfc\x01ok"s, "ok", ""},
    {"EachOptionIsRefusedOnce", "\xff\xfd\x18\xff\xfd\x18\xff\xfb\x18\xff\xfb\x18\xff\xfd\x1f"s, "",
     "\xff\xfc\x18\xff\xfe\x18\xff\xfc\x1f"s},
    {"DoubledIacIsOneByte",
     "\xff\xf1"
     "a\xff\xff"
     "b"s,
     "a\xff"
     "b"s,
     ""},
    {"CrNulIsCr",
     "\xff\xf1"
     "a\r\0b\r\nc\r\r\0d"s,
     "a\rb\r\nc\r\rd", ""},
    {"NulAloneStays",
     "\xff\xf1"
     "a\0b"s,
     "a\0b"s, ""},
    {"TwoByteCommandsAreTakenOut",
     "\xff\xf9"
     "a\xff\xf1"
     "b\xff\xf6"
     "c\xff\xf2"s,
     "abc", ""},
    {"SubnegotiationIsTakenOut",
     "\xff\xfa\x18\x01\xff\xf0USER\xff\xfa\x1f\x00\xff\xff\x00\x18\xff\xf0_ID"s, "USER_ID", ""},
    {"SubnegotiationLeftOpenEndsAtTheNextCommand",
     "\xff\xfa\x18"
     "abc\xff\xfd\x01text"s,
     "text", "\xff\xfc\x01"s},
    {"BytesBeforeTheFirstIacStayAsTheyAre",
     "a\r\0b\xff\xfd\x01"
     "c\r\0d"s,
     "a\r\0bc\rd"s, "\xff\xfc\x01"s},
};

struct Filtered {
    std::string text;
    std::string refusals;
};

// Feeds all reads to one filter, appending text and refusals across reads, as the login does with
// successive receives.
Filtered Take(const std::vector<std::string>& reads) {
    CTelnetFilter filter;
    Filtered out;
    for (const std::string& read : reads)
        filter.Take(read.data(), static_cast<int>(read.size()), out.text, out.refusals);
    return out;
}

class TelnetFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(TelnetFilter, TakesTextAndRefusesOptions) {
    const FilterCase& c = GetParam();
    const Filtered whole = Take({c.received});
    EXPECT_EQ(whole.text, c.text);
    EXPECT_EQ(whole.refusals, c.refusals);
}

// A string of n bytes is tried at all n + 1 two-way cuts, including empty pieces, and then one
// byte per read. Each way must give the same result as reading it whole.
TEST_P(TelnetFilter, ReadsCutAnywhereGiveTheSame) {
    const FilterCase& c = GetParam();
    for (std::size_t at = 0; at <= c.received.size(); ++at) {
        const Filtered cut = Take({c.received.substr(0, at), c.received.substr(at)});
        EXPECT_EQ(cut.text, c.text) << "cut at " << at;
        EXPECT_EQ(cut.refusals, c.refusals) << "cut at " << at;
    }
    std::vector<std::string> bytes;
    for (const char b : c.received)
        bytes.emplace_back(1, b);
    const Filtered single = Take(bytes);
    EXPECT_EQ(single.text, c.text) << "a byte a read";
    EXPECT_EQ(single.refusals, c.refusals) << "a byte a read";
}

INSTANTIATE_TEST_SUITE_P(Rows, TelnetFilter, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FilterCase>& info) {
                             return std::string(info.param.name);
                         });

// Escape doubles 0xff only after telnet has been seen. Plain text such as "x" does not switch it
// on, while any IAC command, here NOP, does.
TEST(TelnetConnection, AnswersAreEscapedOnlyOnceTelnetIsSpoken) {
    CTelnetFilter filter;
    const std::string answer = "a\xff"
                               "b\r"s;
    EXPECT_EQ(filter.Escape(answer), answer);
    std::string text;
    std::string refusals;
    filter.Take("x", 1, text, refusals);
    EXPECT_FALSE(filter.IsTelnet());
    EXPECT_EQ(filter.Escape(answer), answer);
    filter.Take("\xff\xf1", 2, text, refusals);
    EXPECT_TRUE(filter.IsTelnet());
    EXPECT_EQ(filter.Escape(answer), "a\xff\xff"
                                     "b\r"s);
}

// After Reset, the dangling "\xff" from the old connection is not joined with "\xfd\x01", so those
// bytes and "\r\0" pass as plain text. A fresh DO for option 1 is refused again, giving the
// refusal twice.
TEST(TelnetConnection, ResetStartsANewConnectionAsPlainText) {
    CTelnetFilter filter;
    std::string text;
    std::string refusals;
    filter.Take("\xff\xfd\x01\xff", 4, text, refusals);
    filter.Reset();
    EXPECT_FALSE(filter.IsTelnet());
    filter.Take("\xfd\x01\r\0", 4, text, refusals);
    EXPECT_EQ(text, "\xfd\x01\r\0"s) << "a command cut off by the old connection ends with it";
    filter.Take("\xff\xfd\x01", 3, text, refusals);
    EXPECT_EQ(refusals, "\xff\xfc\x01\xff\xfc\x01"s) << "the new connection is refused again";
}

} // namespace
