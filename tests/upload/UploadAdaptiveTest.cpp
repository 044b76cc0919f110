// The upload with the adaptive wait, against a router played packet by packet on the test's
// clock: a lost packet goes again soon, a duplicate ACK is never answered, and without loss
// nothing differs on the wire from the fixed interval.
#include "UploadSupport.h"

#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace movaran::test;
using namespace upload_test;

// Named: the folder builds as one unit, beside the scripted tests' own router.
namespace upload_adaptive_test {

// Three full blocks of 4096 and one of 100.
constexpr std::size_t kImageSize = 3 * 4096 + 100;
constexpr std::uint16_t kBlockCount = 4;
// What the router takes to answer, on the test's clock: a sample for the learned wait.
constexpr int kRoundTripMs = 30;

struct Router {
    explicit Router(const char* address)
        : address(address), server(address, 69), transfer(address, 0) {}
    bool Bound() const { return server.Bound() && transfer.Bound(); }

    testing::AssertionResult TakeWriteRequest() {
        Datagram wrq;
        if (!server.Receive(wrq, 5000))
            return testing::AssertionFailure() << "no write request";
        program = wrq.from;
        return Field16(wrq.bytes, 0) == 2 ? testing::AssertionSuccess()
                                          : testing::AssertionFailure() << "not a write request";
    }

    // The next datagram on the transfer port is DATA block; the router answers it after the
    // round trip when bAck.
    testing::AssertionResult Data(TestClock& clock, std::uint16_t block, bool bAck = true) {
        Datagram got;
        if (!transfer.Receive(got, 5000))
            return testing::AssertionFailure() << "no DATA " << block;
        if (Field16(got.bytes, 0) != 3 || Field16(got.bytes, 2) != block)
            return testing::AssertionFailure()
                   << "opcode " << Field16(got.bytes, 0) << " block " << Field16(got.bytes, 2)
                   << " instead of DATA " << block;
        if (bAck) {
            clock.Advance(kRoundTripMs, kRoundTripMs);
            transfer.SendTo(Ack(block), program);
        }
        return testing::AssertionSuccess();
    }

    const char* address;
    UdpPeer server;
    UdpPeer transfer;
    sockaddr_in program{};
};

struct LossCase {
    const char* name;
    ERetransmit mode;
    int quietMs;  // nothing is sent again this long after the block went out
    int resentMs; // and by now it has been
    ULONGLONG waitMs;
};

// Round trips of 30 ms put the learned wait on its floor.
const LossCase kLosses[] = {
    {"Fixed", ERetransmit::Fixed, 9900, 10000, 10000},
    {"Adaptive", ERetransmit::Adaptive, 150, 300, CRetransmitTimeout::FLOOR_MS},
};

std::ostream& operator<<(std::ostream& out, const LossCase& c) {
    return out << c.name;
}

class LostBlock : public testing::TestWithParam<LossCase> {};

TEST_P(LostBlock, IsSentAgainAfterTheWaitOfItsMode) {
    const LossCase& c = GetParam();
    UseTestImage(kImageSize);
    TestClock clock;
    Router router(c.mode == ERetransmit::Fixed ? "127.0.71.1" : "127.0.71.2");
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    dlg.m_uploadSocket.m_eRetransmit = c.mode;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        clock.Advance(kRoundTripMs, kRoundTripMs);
        router.transfer.SendTo(Oack({}), router.program);
        ASSERT_TRUE(router.Data(clock, 1));
        ASSERT_TRUE(router.Data(clock, 2, false)) << "block 2 is lost";

        clock.Advance(c.quietMs);
        EXPECT_TRUE(router.transfer.Quiet(200)) << "sent again before " << c.quietMs << " ms";
        clock.Advance(c.resentMs - c.quietMs);
        ASSERT_TRUE(router.Data(clock, 2)) << "not sent again within " << c.resentMs << " ms";
        ASSERT_TRUE(router.Data(clock, 3));
        ASSERT_TRUE(router.Data(clock, 4));
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        EXPECT_EQ(dlg.m_uploadSocket.GetProgress().nResends, 1u);
        EXPECT_EQ(dlg.m_uploadSocket.GetProgress().nResendWaitMs, c.waitMs);
    });
}

INSTANTIATE_TEST_SUITE_P(Modes, LostBlock, testing::ValuesIn(kLosses),
                         [](const auto& info) { return std::string(info.param.name); });

// The Sorcerer's Apprentice: answering a duplicate ACK with DATA doubles every packet after it.
TEST(UploadAdaptive, DuplicateAcksAreNeverAnsweredWithData) {
    UseTestImage(kImageSize);
    TestClock clock;
    Router router("127.0.71.3");
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    dlg.m_uploadSocket.m_eRetransmit = ERetransmit::Adaptive;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        clock.Advance(kRoundTripMs, kRoundTripMs);
        router.transfer.SendTo(Oack({}), router.program);
        // Every DATA in the order it came: an extra one shifts all that follow.
        std::vector<std::uint16_t> sent;
        for (int i = 0; i < kBlockCount; ++i) {
            Datagram data;
            ASSERT_TRUE(router.transfer.Receive(data, 5000)) << "no DATA after " << i;
            const std::uint16_t block = Field16(data.bytes, 2);
            sent.push_back(block);
            clock.Advance(kRoundTripMs, kRoundTripMs);
            // Each ACK twice, and the one before it again, as a router that saw a block twice.
            router.transfer.SendTo(Ack(block), router.program);
            router.transfer.SendTo(Ack(block), router.program);
            router.transfer.SendTo(Ack(static_cast<std::uint16_t>(block - 1)), router.program);
        }
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        clock.Advance(15000);
        for (Datagram more; router.transfer.Receive(more, 300);)
            sent.push_back(Field16(more.bytes, 2));
        EXPECT_EQ(sent, (std::vector<std::uint16_t>{1, 2, 3, 4}));
        EXPECT_EQ(dlg.m_uploadSocket.GetProgress().nResends, 0u);
    });
}

// Every datagram the router receives in a clean transfer, in order, the write request first.
std::vector<Bytes> CleanTransfer(ERetransmit mode, const char* address) {
    std::vector<Bytes> received;
    TestClock clock;
    Router router(address);
    EXPECT_TRUE(router.Bound());
    CFirmwareDlg dlg;
    dlg.m_uploadSocket.m_eRetransmit = mode;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        Datagram datagram;
        ASSERT_TRUE(router.server.Receive(datagram, 5000));
        received.push_back(datagram.bytes);
        router.program = datagram.from;
        clock.Advance(kRoundTripMs, kRoundTripMs);
        router.transfer.SendTo(Oack({{"blksize", "4096"}, {"timeout", "10"}}), router.program);
        while (router.transfer.Receive(datagram, 1000)) {
            received.push_back(datagram.bytes);
            clock.Advance(kRoundTripMs, kRoundTripMs);
            router.transfer.SendTo(Ack(Field16(datagram.bytes, 2)), router.program);
        }
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        clock.Advance(15000);
        while (router.server.Receive(datagram, 200) || router.transfer.Receive(datagram, 200))
            received.push_back(datagram.bytes);
    });
    return received;
}

TEST(UploadAdaptive, WithoutLossSendsExactlyWhatTheFixedIntervalSends) {
    UseTestImage(kImageSize);
    const std::vector<Bytes> fixed = CleanTransfer(ERetransmit::Fixed, "127.0.71.4");
    const std::vector<Bytes> adaptive = CleanTransfer(ERetransmit::Adaptive, "127.0.71.5");
    ASSERT_EQ(fixed.size(), 1u + kBlockCount);
    EXPECT_EQ(adaptive, fixed);
}

struct RequestCase {
    const char* name;
    ERetransmit mode;
    std::vector<ULONGLONG> sentAtMs;
};

const RequestCase kRequests[] = {
    {"FixedSendsItOnce", ERetransmit::Fixed, {0}},
    {"AdaptiveSendsItAgainWithinTheSameTenSeconds", ERetransmit::Adaptive, {0, 1000, 3000, 7000}},
};

std::ostream& operator<<(std::ostream& out, const RequestCase& c) {
    return out << c.name;
}

class UnansweredWriteRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(UnansweredWriteRequest, IsGivenUpAfterTenSeconds) {
    const RequestCase& c = GetParam();
    UseTestImage(kImageSize);
    TestClock clock;
    Router router(c.mode == ERetransmit::Fixed ? "127.0.71.6" : "127.0.71.7");
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    dlg.m_uploadSocket.m_eRetransmit = c.mode;
    RunModal(dlg, [&](QWidget* window) {
        const ULONGLONG start = clock.Now();
        BeginUpload(dlg, window, router.address);
        std::vector<ULONGLONG> sentAt;
        Bytes first;
        for (int step = 0; step <= 130; ++step) {
            Datagram wrq;
            while (router.server.Receive(wrq, step == 0 ? 2000 : 20)) {
                sentAt.push_back(clock.Now() - start);
                if (first.empty())
                    first = wrq.bytes;
                EXPECT_EQ(wrq.bytes, first) << "the request changed";
            }
            clock.Advance(100);
        }
        EXPECT_EQ(sentAt, c.sentAtMs);
        EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u) << "still waiting after 13 s";
        EXPECT_EQ(StatesOf(window), kBusy);
    });
}

INSTANTIATE_TEST_SUITE_P(Modes, UnansweredWriteRequest, testing::ValuesIn(kRequests),
                         [](const auto& info) { return std::string(info.param.name); });

// A repeated write request may reach the router twice: the second transfer it opens must not
// take the image over from the first.
TEST(UploadAdaptive, AnOackFromASecondTransferIsToldItIsUnknown) {
    UseTestImage(kImageSize);
    TestClock clock;
    Router router("127.0.71.8");
    UdpPeer second(router.address, 0);
    ASSERT_TRUE(router.Bound() && second.Bound());

    CFirmwareDlg dlg;
    dlg.m_uploadSocket.m_eRetransmit = ERetransmit::Adaptive;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        clock.Advance(1000);
        ASSERT_TRUE(router.TakeWriteRequest()) << "not sent again after 1 s";
        router.transfer.SendTo(Oack({}), router.program);
        ASSERT_TRUE(router.Data(clock, 1));

        second.SendTo(Oack({}), router.program);
        Datagram refusal;
        ASSERT_TRUE(second.Receive(refusal, 5000));
        EXPECT_EQ(Field16(refusal.bytes, 0), 5);
        EXPECT_EQ(Field16(refusal.bytes, 2), 5) << "unknown transfer ID";
        EXPECT_TRUE(second.Quiet(200)) << "the second transfer got more";

        for (std::uint16_t block = 2; block <= kBlockCount; ++block)
            ASSERT_TRUE(router.Data(clock, block));
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        EXPECT_EQ(Log(window), "");
    });
}

} // namespace upload_adaptive_test
