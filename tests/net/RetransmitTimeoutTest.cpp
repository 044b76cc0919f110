// The adaptive wait for an acknowledgement: what it learns from round trips and how it backs off.
#include "net/RetransmitTimeout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A row is a wait ceiling, a sequence of round trips and expiries replayed in order, and the wait
// expected after them.
struct WaitCase {
    const char* name;
    UINT ceilingMs;
    std::vector<int> steps; // a round trip in ms, or -1 for an expiry
    UINT expectedMs;
    friend void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }
};

// Worked rows: a first sample of 400 gives 400 + 4×200 = 1200. The row 0, then three expiries,
// goes from the floor of 200 to 400, 800, 1600. With a 3000 ceiling, five expiries go 400 … 3200,
// capped at 3000.
const WaitCase kWaits[] = {
    {"NoSampleYet", 10000, {}, 1000},
    {"CeilingBelowTheFirstWait", 500, {}, 500},
    {"LoopbackRoundTripsStayOnTheFloor", 10000, {0, 0, 1, 0}, 200},
    // 100, then 150: smoothed 106.25, variation 50 => 306.25, rounded up.
    {"SmoothedPlusFourVariations", 10000, {100, 150}, 307},
    {"FirstSampleCountsHalfAsVariation", 10000, {400}, 1200},
    {"EachExpiryDoubles", 10000, {0, -1, -1, -1}, 1600},
    {"BackoffStopsAtTheNegotiatedTimeout", 3000, {0, -1, -1, -1, -1, -1}, 3000},
    {"ANewSampleEndsTheBackoff", 10000, {0, -1, -1, 0}, 200},
    // One late answer: smoothed 267.5, variation 499.1 => 2264.
    {"OneSlowFlashWriteRaisesItPastItsRoundTrip", 10000, {20, 20, 20, 2000}, 2264},
};

class RetransmitWait : public testing::TestWithParam<WaitCase> {};

TEST_P(RetransmitWait, FollowsTheRoundTripsAndExpiries) {
    const WaitCase& c = GetParam();
    CRetransmitTimeout rto;
    rto.Reset(c.ceilingMs);
    // A negative step stands for an expiry and backs the wait off; any other step is fed in as a
    // round trip in ms.
    for (const int step : c.steps) {
        if (step < 0)
            rto.Backoff();
        else
            rto.Sample(static_cast<ULONGLONG>(step));
    }
    EXPECT_EQ(rto.Current(), c.expectedMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, RetransmitWait, testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.name); });

// Reset must drop both the learned samples and the backoff: the wait returns to INITIAL_MS, and
// one zero round trip brings it down to FLOOR_MS.
TEST(RetransmitWaitTest, ANewTransferForgetsWhatTheLastOneLearned) {
    CRetransmitTimeout rto;
    rto.Reset(10000);
    rto.Sample(3000);
    rto.Backoff();
    rto.Reset(10000);
    EXPECT_EQ(rto.Current(), CRetransmitTimeout::INITIAL_MS);
    rto.Sample(0);
    EXPECT_EQ(rto.Current(), CRetransmitTimeout::FLOOR_MS);
}

} // namespace
