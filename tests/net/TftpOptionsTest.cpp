// The option walk over received OACKs, and how an option value reads as a number.
#include "net/TftpOptions.h"
#include "ReceivedDatagram.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

// The opcode of an OACK packet, which opens every case.
constexpr std::string_view OACK = "\x00\x06"sv;

// An OACK and the option values ReadOptions must report; nullopt means that option's flag must
// stay FALSE.
struct OackCase {
    const char* name;
    std::string bytes;
    std::optional<int> blockSize;
    std::optional<int> timeout;
};

void PrintTo(const OackCase& c, std::ostream* os) {
    *os << c.name;
}

class TftpOack : public testing::TestWithParam<OackCase> {};

TEST_P(TftpOack, Walk) {
    const CReceivedDatagram received(GetParam().bytes);
    // Both ways a receive may report a datagram longer than the buffer read alike.
    for (const CTftpDatagram& datagram : {received.WithLength(), received.WithFlag()}) {
        const CTftpOptions options = ReadOptions(datagram);
        // Flag and value are checked apart, so a value is compared only when the option must have
        // been seen.
        EXPECT_EQ(options.m_bBlockSize != FALSE, GetParam().blockSize.has_value());
        if (GetParam().blockSize) {
            EXPECT_EQ(options.m_nBlockSize, *GetParam().blockSize);
        }
        EXPECT_EQ(options.m_bTimeout != FALSE, GetParam().timeout.has_value());
        if (GetParam().timeout) {
            EXPECT_EQ(options.m_nTimeout, *GetParam().timeout);
        }
    }
}

// The zeros are sized so that opcode (2), blksize and its NUL (8), the zeros and a trailing 512
// (3) fill the receive buffer exactly with no closing NUL. The leading zeros still leave a value
// of 512.
const std::string g_fullOfZeros = std::string(TFTP_RECEIVE_BUFFER_SIZE - 2 - 8 - 3, '0');

// Names match case-sensitively, and a repeated name keeps its later value. A value reads its
// leading digits, reads an empty text as 0 and saturates at the int limits. An empty name with a
// value is skipped, but an empty name with an empty value ends the walk. A name with no value
// leaves its option unset. A value cut by the datagram's or the buffer's end is still read, so the
// 3000 ones past the buffer saturate to INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Options, TftpOack,
    testing::Values(
        OackCase{"BothInRequestOrder", Bytes({OACK, "blksize", Z, "1024", Z, "timeout", Z, "3", Z}),
                 1024, 3},
        OackCase{"TimeoutFirst", Bytes({OACK, "timeout", Z, "3", Z, "blksize", Z, "1024", Z}), 1024,
                 3},
        OackCase{"ThirdOptionBetween",
                 Bytes({OACK, "blksize", Z, "512", Z, "tsize", Z, "999", Z, "timeout", Z, "5", Z}),
                 512, 5},
        OackCase{"NameTwiceKeepsTheSecond",
                 Bytes({OACK, "blksize", Z, "512", Z, "blksize", Z, "1024", Z}), 1024,
                 std::nullopt},
        OackCase{"OtherCaseIsSkipped", Bytes({OACK, "BLKSIZE", Z, "512", Z, "Timeout", Z, "5", Z}),
                 std::nullopt, std::nullopt},
        OackCase{"DigitsThenOtherCharacters", Bytes({OACK, "blksize", Z, "1024abc", Z}), 1024,
                 std::nullopt},
        OackCase{"EmptyValueReadsZero", Bytes({OACK, "blksize", Z, Z}), 0, std::nullopt},
        OackCase{"NegativeValue", Bytes({OACK, "timeout", Z, "-5", Z}), std::nullopt, -5},
        OackCase{"LastNameWithoutValue", Bytes({OACK, "blksize", Z, "512", Z, "timeout", Z}), 512,
                 std::nullopt},
        OackCase{"LastValueWithoutNul", Bytes({OACK, "timeout", Z, "3", Z, "blksize", Z, "512"}),
                 512, 3},
        OackCase{"OpcodeOnly", Bytes({OACK}), std::nullopt, std::nullopt},
        OackCase{"OneByte", "\x06", std::nullopt, std::nullopt},
        OackCase{"EmptyFirstNameAndValueEndTheWalk", Bytes({OACK, Z, Z, "blksize", Z, "512", Z}),
                 std::nullopt, std::nullopt},
        OackCase{"EmptyNameWithValueIsSkipped", Bytes({OACK, Z, "5", Z, "blksize", Z, "512", Z}),
                 512, std::nullopt},
        OackCase{"HugeValuesSaturate",
                 Bytes({OACK, "blksize", Z, "99999999999", Z, "timeout", Z, "-99999999999", Z}),
                 INT_MAX, INT_MIN},
        OackCase{"FullBufferWithoutNul",
                 Bytes({OACK, std::string(TFTP_RECEIVE_BUFFER_SIZE - 2, 'a')}), std::nullopt,
                 std::nullopt},
        OackCase{"ValueRunningToTheBuffersEnd", Bytes({OACK, "blksize", Z, g_fullOfZeros, "512"}),
                 512, std::nullopt},
        OackCase{"LongerThanTheBuffer",
                 Bytes({OACK, "timeout", Z, "7", Z, "blksize", Z, std::string(3000, '1')}), INT_MAX,
                 7}),
    [](const auto& info) { return std::string(info.param.name); });

// A value text and the int ReadOptionValue must give for it.
struct ValueCase {
    const char* text;
    int value;
};

// Prints the text in quotes so that leading blanks and empty texts show in failure output.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class TftpOptionValue : public testing::TestWithParam<ValueCase> {};

TEST_P(TftpOptionValue, Reads) {
    EXPECT_EQ(ReadOptionValue(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Leading whitespace and one sign are accepted, and reading stops at the first non-digit. A sign
// with no digit after it, or a doubled sign, gives 0. Results clamp to INT_MAX and INT_MIN, and
// leading zeros do not count toward overflow, so 25 digits ending in 42 read as 42.
INSTANTIATE_TEST_SUITE_P(
    Texts, TftpOptionValue,
    testing::Values(ValueCase{"", 0}, ValueCase{"0", 0}, ValueCase{"4096", 4096},
                    ValueCase{"+42", 42}, ValueCase{"-42", -42}, ValueCase{" \t\n\v\f\r42", 42},
                    ValueCase{"  -7", -7}, ValueCase{"4 2", 4}, ValueCase{"x42", 0},
                    ValueCase{"+", 0}, ValueCase{"-", 0}, ValueCase{"--1", 0}, ValueCase{"+-1", 0},
                    ValueCase{"- 1", 0}, ValueCase{"2147483647", INT_MAX},
                    ValueCase{"2147483648", INT_MAX}, ValueCase{"-2147483648", INT_MIN},
                    ValueCase{"-2147483649", INT_MIN}, ValueCase{"0000000000000000000000042", 42},
                    ValueCase{"99999999999999999999999999", INT_MAX}));

} // namespace
