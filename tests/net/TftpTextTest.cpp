// The text-field helpers: what they write and the offsets they return for chaining.
#include "net/TftpText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// The bytes from offset from up to, but not including, to.
std::string Written(const BYTE* area, int from, int to) {
    return std::string(reinterpret_cast<const char*>(area) + from, to - from);
}

TEST(TftpText, AppendStringCopiesTheTextAndItsNul) {
    BYTE area[32];
    std::memset(area, 0xEE, sizeof area);
    // Each append returns the offset just past the NUL it wrote. Eleven characters plus a NUL end
    // at 12, and the empty string writes only a NUL, moving from 12 to 13.
    EXPECT_EQ(AppendString(area, 0, "TROUTER.BIN"), 12);
    EXPECT_EQ(AppendString(area, 12, ""), 13);
    EXPECT_EQ(Written(area, 0, 13), std::string("TROUTER.BIN\0\0", 13));
    EXPECT_EQ(area[13], 0xEE) << "nothing written past the NUL";
}

struct NumberCase {
    int value;
    const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.value;
}

class TftpNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(TftpNumber, IsWrittenAsSignedDecimal) {
    BYTE area[16];
    std::memset(area, 0xEE, sizeof area);
    const std::string expected = GetParam().text;
    // Writing at offset 3 checks that the start offset is honoured; for -1 the end is 3 + 2
    // characters + 1 NUL = 6.
    const int end = AppendNumber(area, 3, GetParam().value);
    EXPECT_EQ(end, 3 + static_cast<int>(expected.size()) + 1);
    EXPECT_EQ(Written(area, 3, end), expected + '\0');
}

INSTANTIATE_TEST_SUITE_P(Values, TftpNumber,
                         testing::Values(NumberCase{0, "0"}, NumberCase{10, "10"},
                                         NumberCase{4096, "4096"}, NumberCase{-1, "-1"},
                                         NumberCase{INT_MAX, "2147483647"},
                                         NumberCase{INT_MIN, "-2147483648"}));

TEST(TftpText, AppendOptionIsNameThenValue) {
    BYTE area[48];
    // 18 + 7 name bytes + NUL + 4 digits + NUL = 31, then 31 + 8 + 3 = 42, so each returned offset
    // chains straight into the next call.
    EXPECT_EQ(AppendOption(area, 18, "blksize", 4096), 31);
    EXPECT_EQ(AppendOption(area, 31, "timeout", 10), 42);
    EXPECT_EQ(Written(area, 18, 42), std::string("blksize\0004096\0timeout\00010\0", 24));
}

} // namespace
