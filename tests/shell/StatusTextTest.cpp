// What the status line says, worked out from the facts the window is given: the image, the
// login's and the upload's reports.
#include "ui/StatusText.h"
#include "res/FirmwareIdentity.h"
#include "res/TestImageMarker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Copies the string's characters as bytes, with no terminating zero, so an image built from it has
// exactly the string's length.
std::vector<BYTE> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Repeats the values 0 to 255 in order, giving 256 bytes per repeat; 4096 repeats make the
// megabyte case's 1,048,576 bytes.
std::vector<BYTE> EveryByteValue(std::size_t repeats) {
    std::vector<BYTE> bytes;
    for (std::size_t r = 0; r < repeats; ++r)
        for (int value = 0; value < 256; ++value)
            bytes.push_back(static_cast<BYTE>(value));
    return bytes;
}

struct ImageCase {
    const char* name;
    std::vector<BYTE> image;
    const char* text;
    bool warning;
};

// The marker case adds a newline and 2,000 bytes to the marker and expects 2,034 bytes. The next
// case drops the marker's last character and gets plain Image text without a warning, so only the
// whole marker as the first line marks the test image. An empty image still gets a size and a
// hash.
TEST(StatusText, ImageShowsSizeHashPrefixAndWhetherItIsTheTestImage) {
    const std::string marker = QRV508_TEST_IMAGE_MARKER;
    // Hashes worked out apart from the program.
    const ImageCase cases[] = {
        {"small real image", Bytes("abc"), "Image: 3 bytes, SHA-256 ba7816bf8f01", false},
        {"empty image", {}, "Image: 0 bytes, SHA-256 e3b0c44298fc", false},
        {"a megabyte", EveryByteValue(4096), "Image: 1,048,576 bytes, SHA-256 fbbab289f7f9", false},
        {"the test image's first line", Bytes(marker + "\n" + std::string(2000, 'x')),
         "Test image, not firmware: 2,034 bytes, SHA-256 5bb324be8cea", true},
        {"only part of that line",
         Bytes(marker.substr(0, marker.size() - 1) + "\n" + std::string(2000, 'x')),
         "Image: 2,033 bytes, SHA-256 a502179aa9e0", false},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFirmwareIdentity identity =
            IdentifyFirmware(c.image.data(), static_cast<DWORD>(c.image.size()));
        const CStatusMessage message = ImageStatus(identity);
        EXPECT_EQ(message.strText, c.text);
        EXPECT_EQ(message.bWarning != FALSE, c.warning);
    }
}

struct NumberCase {
    ULONGLONG value;
    const char* text;
};

// Commas go every three digits from the right; the last case is the largest value a 32-bit count
// holds and needs three commas.
TEST(StatusText, NumbersAreGroupedByThousands) {
    const NumberCase cases[] = {{0, "0"},
                                {999, "999"},
                                {1000, "1,000"},
                                {100000, "100,000"},
                                {1720313, "1,720,313"},
                                {4294967295ULL, "4,294,967,295"}};
    for (const NumberCase& c : cases)
        EXPECT_EQ(GroupedNumber(c.value), c.text) << c.value;
}

// Milliseconds are rounded to the nearest tenth of a second: 49 gives 0.0 s and 50 gives 0.1 s.
// Rounding comes before the switch to minutes, so 59,949 stays at 59.9 s, but 59,950 rounds to
// 60.0 and shows as 1 min 00 s. Seconds then take two digits, and minutes never turn into hours,
// so 3,600,000 gives 60 min.
TEST(StatusText, DurationsInTenthsOfSecondsThenMinutes) {
    const NumberCase cases[] = {
        {0, "0.0 s"},      {49, "0.0 s"},         {50, "0.1 s"},          {1432, "1.4 s"},
        {59949, "59.9 s"}, {59950, "1 min 00 s"}, {125000, "2 min 05 s"}, {3600000, "60 min 00 s"}};
    for (const NumberCase& c : cases)
        EXPECT_EQ(DurationWords(c.value), c.text) << c.value;
}

struct ErrorCase {
    int code;
    const char* words;
};

// A code that is 10000 plus an errno value gets that error's words, as EMFILE shows; codes without
// words, small or negative, come out as error and the number.
TEST(StatusText, SocketErrorsInWords) {
    const ErrorCase cases[] = {
        {10061, "refused, nothing listens on port 23"},
        {10060, "no answer"},
        {10065, "host unreachable"},
        {10051, "network unreachable"},
        {10013, "access denied"},
        {10048, "address in use"},
        {10000 + EMFILE, "too many open files"}, // other codes are 10000 + errno
        {5, "error 5"},
        {-1, "error -1"},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(SocketErrorWords(c.code), c.words) << c.code;
}

constexpr DWORD kRouter = 0xC0A80101; // 192.168.1.1

struct LoginCase {
    ELoginReport report;
    int code;
    const char* text;
    bool warning;
};

// Opening a connection fails without naming an address, while a failure to connect carries the
// address and the code's words. In this table, Connected and Cancelled are the only steps without
// a warning.
TEST(StatusText, LoginSteps) {
    const LoginCase cases[] = {
        {ELoginReport::Connected, 0, "Logging in to 192.168.1.1...", false},
        {ELoginReport::CreateFailed, 10000 + EMFILE,
         "Could not open a connection: too many open files.", true},
        {ELoginReport::ConnectFailed, 10061,
         "Could not connect to 192.168.1.1: refused, nothing listens on port 23.", true},
        {ELoginReport::ConnectFailed, 10060, "Could not connect to 192.168.1.1: no answer.", true},
        {ELoginReport::Refused, 0, "The router refused the login.", true},
        {ELoginReport::Cancelled, 0, "Login cancelled.", false},
        {ELoginReport::Lost, 0, "The connection broke off during the login.", true},
        {ELoginReport::TimedOut, 0, "The router stopped answering during the login.", true},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.text);
        const CStatusMessage message = LoginStatus(c.report, c.code, kRouter);
        EXPECT_EQ(message.strText, c.text);
        EXPECT_EQ(message.bWarning != FALSE, c.warning);
    }
    EXPECT_EQ(ConnectingStatus(kRouter).strText, "Connecting to 192.168.1.1...");
    // The router's prompt is shown with its trailing space and colon dropped.
    EXPECT_EQ(OperatorStatus("User ID :").strText, "The router asks for: User ID");
    EXPECT_EQ(OperatorStatus("Password :").strText, "The router asks for: Password");
    EXPECT_EQ(WriteRequestStatus(kRouter).strText,
              "Logged in. Waiting for 192.168.1.1 to accept the image...");
}

struct UploadCase {
    EUploadReport report;
    UINT acked;
    UINT resends;
    WORD code;
    const char* text;
    bool warning;
};

TEST(StatusText, UploadSteps) {
    // The resend suffix follows the resend count, not the report: 1 reads once, 2 twice, and 17 as
    // 17 times, even on a Progress report; there is no suffix at zero.
    const UploadCase cases[] = {
        {EUploadReport::Accepted, 0, 0, 0, "Uploading to 192.168.1.1: block 0 of 420", false},
        {EUploadReport::Progress, 212, 0, 0, "Uploading to 192.168.1.1: block 212 of 420", false},
        {EUploadReport::Resent, 212, 1, 0,
         "Uploading to 192.168.1.1: block 212 of 420, resent once", false},
        {EUploadReport::Resent, 213, 2, 0,
         "Uploading to 192.168.1.1: block 213 of 420, resent twice", false},
        {EUploadReport::Progress, 300, 17, 0,
         "Uploading to 192.168.1.1: block 300 of 420, resent 17 times", false},
        {EUploadReport::Unanswered, 0, 0, 0,
         "No answer from 192.168.1.1: no TFTP server there, or a firewall drops its answer "
         "from a new port. Exit ends the wait.",
         true},
        {EUploadReport::Finished, 420, 0, 0,
         "Update acknowledged: 1,720,313 bytes in 420 blocks by 192.168.1.1 in 2.5 s.", false},
        {EUploadReport::RouterError, 7, 0, 2,
         "The router stopped the upload: access violation (error 2).", true},
        {EUploadReport::RouterError, 7, 0, 3, "The router stopped the upload: disk full (error 3).",
         true},
        {EUploadReport::RouterError, 7, 0, 0,
         "The router stopped the upload: error 0, see the log.", true},
        {EUploadReport::RouterError, 7, 0, 9,
         "The router stopped the upload: error 9, see the log.", true},
        {EUploadReport::OptionRefused, 0, 0, 0,
         "Upload stopped: the router's options were out of range, see the log.", true},
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.text);
        CUploadProgress progress;
        progress.dwAddress = kRouter;
        progress.nBlocksAcked = c.acked;
        progress.nBlockCount = 420;
        // Finished draws on the acked bytes, the block count and the elapsed time, where 2,499 ms
        // rounds to 2.5 s; the block size appears in no expected text.
        progress.dwBytesAcked = 1720313;
        progress.nBlockSize = 4096;
        progress.nResends = c.resends;
        // Router error codes 2 and 3 have words of their own; 0 and 9 fall back to the number and
        // a pointer to the log.
        progress.wErrorCode = c.code;
        progress.nElapsedMs = 2499;
        const CStatusMessage message = UploadStatus(c.report, progress);
        EXPECT_EQ(message.strText, c.text);
        EXPECT_EQ(message.bWarning != FALSE, c.warning);
    }
}

// An address of zero means nothing answered, and only that outcome is a warning.
TEST(StatusText, SearchSteps) {
    EXPECT_EQ(SearchingStatus().strText, "Searching for a router...");
    EXPECT_EQ(SearchEndStatus(kRouter).strText, "Router found at 192.168.1.1.");
    EXPECT_FALSE(SearchEndStatus(kRouter).bWarning);
    EXPECT_EQ(SearchEndStatus(0).strText, "No router answered the search.");
    EXPECT_TRUE(SearchEndStatus(0).bWarning);
}

} // namespace
