// The status line through uploads from the main window: what the router's answers, a lost
// packet and a silent router each leave on it, and that the log stays as it is without it.
#include "UploadSupport.h"

#include "tests/support/StatusTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

using namespace movaran::test;
using namespace upload_test;
using qrv508sim::Millis;
using qrv508sim::SimConfig;

namespace {

struct StatusCase {
    const char* name;
    const char* address;
    std::function<void(SimConfig&)> fault;
    std::string log;
    std::string outcome; // a regular expression for the last text
    bool warning;
    const char* seenOnTheWay; // a text shown with the bar on the way
};

void PrintTo(const StatusCase& row, std::ostream* out) {
    *out << row.name;
}

constexpr std::size_t kStatusImageSize = 100000; // 25 blocks of 4096 bytes

const StatusCase kCases[] = {
    {"RouterError2", "127.0.10.10",
     [](SimConfig& c) {
         c.error_at = 10;
         c.error_code = 2;
     },
     "Access violation.\r\n", "The router stopped the upload: access violation \\(error 2\\)\\.",
     true, "Uploading to 127.0.10.10: block 0 of 25"},
    {"LostAckIsResent", "127.0.10.11",
     [](SimConfig& c) {
         c.oack_timeout = {qrv508sim::OackOverride::Kind::Value, "1"};
         c.resend = false;
         c.drop_out = {{4, 5, 1}};
     },
     "",
     "Update acknowledged: 100,000 bytes in 25 blocks by 127\\.0\\.10\\.11 in [0-9]+\\.[0-9] s\\.",
     false, "Uploading to 127.0.10.11: block 4 of 25, resent once"},
};

class UploadStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(UploadStatus, EndsWithTheOutcomeInWords) {
    const StatusCase& c = GetParam();
    UseTestImage(kStatusImageSize);
    SimConfig config = RouterAt(c.address);
    c.fault(config);
    qrv508sim::Simulator router(config);
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        StatusTrace trace(window);
        BeginUpload(dlg, window, c.address);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000))
            << "log: " << Log(window);
        const std::vector<StatusShot>& shots = trace.Shots();
        ASSERT_FALSE(shots.empty());
        EXPECT_EQ(shots.front().text,
                  std::string("Logged in. Waiting for ") + c.address + " to accept the image...");
        const auto onTheWay = std::find_if(shots.begin(), shots.end(), [&](const StatusShot& s) {
            return s.text == c.seenOnTheWay;
        });
        ASSERT_NE(onTheWay, shots.end()) << "never shown: " << c.seenOnTheWay;
        EXPECT_TRUE(onTheWay->progressShown);
        EXPECT_TRUE(std::regex_match(trace.Last().text, std::regex(c.outcome)))
            << trace.Last().text;
        EXPECT_EQ(trace.Last().warning, c.warning);
        EXPECT_FALSE(trace.Last().progressShown);
        EXPECT_EQ(Log(window), c.log);
    });
    router.stop();
}

INSTANTIATE_TEST_SUITE_P(Router, UploadStatus, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StatusCase>& info) {
                             return std::string(info.param.name);
                         });

// The write request goes out and nothing answers it: after its timer expires the upload does
// nothing more and the window stays busy; the line says why, and the log stays empty.
TEST(UploadStatus, UnansweredWriteRequestNamesTheLikelyCause) {
    UseTestImage(kStatusImageSize);
    const char* address = "127.0.10.12";
    UdpPeer silent(address, 69);
    ASSERT_TRUE(silent.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, address);
        Datagram request;
        ASSERT_TRUE(silent.Receive(request, 5000));
        EXPECT_EQ(Field16(request.bytes, 0), 2) << "a write request";
        EXPECT_EQ(StatusOf(window).text,
                  "Logged in. Waiting for 127.0.10.12 to accept the image...");
        EXPECT_FALSE(StatusOf(window).warning);

        ASSERT_TRUE(WaitFor([&] { return StatusOf(window).warning; }, 20000));
        EXPECT_EQ(StatusOf(window).text,
                  "No answer from 127.0.10.12: no TFTP server there, or a firewall drops its "
                  "answer from a new port. Exit ends the wait.");
        EXPECT_FALSE(StatusOf(window).progressShown);
        EXPECT_EQ(StatesOf(window), kBusy);
        EXPECT_EQ(Log(window), "");
        EXPECT_TRUE(silent.Quiet(200)) << "the request is never repeated";
    });
}

} // namespace
