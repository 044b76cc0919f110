// The upload against a router played packet by packet, for what the simulated router cannot
// stage: silence, duplicate ACKs at a chosen moment, port changes, and strangers.
#include "UploadSupport.h"

#include "tests/support/StatusTrace.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

using namespace movaran::test;
using namespace upload_test;

namespace {

using Clock = std::chrono::steady_clock;

// Three full blocks of 4096 and one of 100.
constexpr std::size_t kImageSize = 3 * 4096 + 100;

// The next datagram on peer is DATA block, carrying the image's bytes for it.
testing::AssertionResult NextData(UdpPeer& peer, std::uint16_t block, const Bytes& image,
                                  std::size_t blockSize, int timeoutMs = 5000) {
    // Fails on silence, on a datagram that is not DATA for this block, or on a payload that
    // differs from the image's slice; the 4-byte header of opcode and block is skipped before
    // comparing.
    Datagram got;
    if (!peer.Receive(got, timeoutMs))
        return testing::AssertionFailure()
               << "no DATA " << block << " within " << timeoutMs << " ms";
    // Opcode 3 is DATA; the block number sits in the second 16-bit field.
    if (Field16(got.bytes, 0) != 3 || Field16(got.bytes, 2) != block)
        return testing::AssertionFailure() << "opcode " << Field16(got.bytes, 0) << " block "
                                           << Field16(got.bytes, 2) << " instead of DATA " << block;
    // Blocks count from 1, so block 1 starts at offset 0; with 4096-byte blocks, block 4 of the
    // 12388-byte image starts at 12288.
    const std::size_t offset = (block - 1u) * blockSize;
    // The last block holds what is left, 100 bytes in that example; a block wholly past the end is
    // expected empty, as when the image size is a multiple of blockSize.
    const std::size_t length =
        offset < image.size() ? std::min(blockSize, image.size() - offset) : 0;
    // Clamping the offset to the image size keeps both iterators inside the vector even for a
    // block past the end.
    const Bytes expected(image.begin() + static_cast<long>(std::min(offset, image.size())),
                         image.begin() +
                             static_cast<long>(std::min(offset, image.size()) + length));
    if (Bytes(got.bytes.begin() + 4, got.bytes.end()) != expected)
        return testing::AssertionFailure()
               << "DATA " << block << " carries the wrong " << got.bytes.size() - 4 << " bytes";
    return testing::AssertionSuccess();
}

// A router: port 69 for the write request, the transfer from a port of its own.
struct Router {
    // Port 0 lets the system pick the transfer port, so the program sees the answers to its write
    // request come from a port other than 69.
    explicit Router(const char* address)
        : address(address), server(address, 69), transfer(address, 0) {}
    bool Bound() const { return server.Bound() && transfer.Bound(); }

    // Waits for the write request and records where it came from.
    testing::AssertionResult TakeWriteRequest() {
        Datagram wrq;
        if (!server.Receive(wrq, 5000))
            return testing::AssertionFailure() << "no write request";
        // The sender is recorded before the opcode check, so every later SendTo to program goes
        // back to the program's upload socket.
        program = wrq.from;
        if (Field16(wrq.bytes, 0) != 2)
            return testing::AssertionFailure() << "opcode " << Field16(wrq.bytes, 0);
        return testing::AssertionSuccess();
    }

    const char* address;
    UdpPeer server;
    UdpPeer transfer;
    // Zeroed until TakeWriteRequest fills it.
    sockaddr_in program{};
};

// On the test's clock; the status test waits out the same timer on the real one.
TEST(UploadScripted, NoAnswerToTheWriteRequestLeavesTheWindowBusyAndSendsNothingMore) {
    UseTestImage(kImageSize);
    // The window's timers run on this clock while it lives, so Advance expires them without real
    // waiting.
    TestClock clock;
    Router router("127.0.3.40");
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        Datagram wrq;
        ASSERT_TRUE(router.server.Receive(wrq, 5000));
        // The write request: opcode 2, the file name, mode octet, then the options blksize 4096
        // and timeout 10, each string ending in a NUL.
        const Bytes expected = {0x00, 0x02, 'T', 'R', 'O', 'U', 'T', 'E', 'R', '.', 'B',
                                'I',  'N',  0,   'o', 'c', 't', 'e', 't', 0,   'b', 'l',
                                'k',  's',  'i', 'z', 'e', 0,   '4', '0', '9', '6', 0,
                                't',  'i',  'm', 'e', 'o', 'u', 't', 0,   '1', '0', 0};
        EXPECT_EQ(wrq.bytes, expected);
        EXPECT_NE(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u);

        // The request's timer runs its ten seconds, and past them the request is never
        // repeated.
        clock.Advance(9999);
        EXPECT_NE(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u) << "expired before 10 s";
        clock.Advance(1);
        // The timer ends exactly at 10000 ms, one millisecond after the previous check.
        EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u) << "still running at 10 s";
        // Well past the expiry, 300 real milliseconds of silence on port 69 show that no second
        // write request went out.
        clock.Advance(1500);
        EXPECT_TRUE(router.server.Quiet(300)) << "the program sent more";
        EXPECT_EQ(StatesOf(window), kBusy);
        EXPECT_EQ(Log(window), "");
    });
}

TEST(UploadScripted, DuplicateAckOfThePreviousBlockLeavesTheTimerToSendTheBlockAgain) {
    const Bytes& image = UseTestImage(kImageSize);
    Router router("127.0.3.41");
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        // A timeout of 1 shortens the program's retransmission timer to one second for this
        // transfer.
        router.transfer.SendTo(Oack({{"blksize", "4096"}, {"timeout", "1"}}), router.program);
        ASSERT_TRUE(NextData(router.transfer, 1, image, 4096));
        router.transfer.SendTo(Ack(1), router.program);
        ASSERT_TRUE(NextData(router.transfer, 2, image, 4096));
        router.transfer.SendTo(Ack(2), router.program);
        ASSERT_TRUE(NextData(router.transfer, 3, image, 4096));
        // Taken right after block 3 arrives, to time its resend below.
        const Clock::time_point sent = Clock::now();

        // As a router does when block 3 is late: its last ACK again.
        router.transfer.SendTo(Ack(2), router.program);
        // The duplicate must neither send block 3 at once nor stop the timer, whose tag still
        // names block 3.
        EXPECT_TRUE(router.transfer.Quiet(300)) << "a duplicate ACK was answered with DATA";
        EXPECT_NE(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u) << "the duplicate stopped the timer";
        EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTag, 3);

        ASSERT_TRUE(NextData(router.transfer, 3, image, 4096, 5000)) << "the transfer wedged";
        // Coming no sooner than about 900 ms, the resend is the 1 s timer's and not an answer to
        // the duplicate.
        EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(900));
        router.transfer.SendTo(Ack(3), router.program);
        // Block 4 is the last, 100 bytes; its ACK ends the transfer.
        ASSERT_TRUE(NextData(router.transfer, 4, image, 4096));
        router.transfer.SendTo(Ack(4), router.program);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        EXPECT_EQ(Log(window), "");
    });
}

TEST(UploadScripted, TheRoutersPortsSteerTheDataAndASecondOackStartsOver) {
    const Bytes& image = UseTestImage(kImageSize);
    Router router("127.0.3.42");
    UdpPeer otherPort(router.address, 0);
    ASSERT_TRUE(router.Bound() && otherPort.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        // An OACK with no options still starts the transfer, and blocks stay at 4096 bytes.
        router.transfer.SendTo(Oack({}), router.program);
        ASSERT_TRUE(NextData(router.transfer, 1, image, 4096)) << "DATA must follow the OACK";

        // An ACK from another port of the same address moves the transfer there: block 2 must go
        // to otherPort, and nothing more to the old port.
        otherPort.SendTo(Ack(1), router.program);
        ASSERT_TRUE(NextData(otherPort, 2, image, 4096)) << "DATA must follow the ACK's port";
        EXPECT_TRUE(router.transfer.Quiet(200));

        // The router starts over with smaller blocks, from the port it now uses.
        otherPort.SendTo(Oack({{"blksize", "512"}}), router.program);
        // 12388 / 512 gives 24 full blocks, plus one of 100 bytes, so 25 blocks.
        const std::uint16_t count = kImageSize / 512 + 1;
        for (std::uint16_t block = 1; block <= count; ++block) {
            ASSERT_TRUE(NextData(otherPort, block, image, 512));
            otherPort.SendTo(Ack(block), router.program);
        }
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        EXPECT_EQ(Log(window), "");
        // The block size is the second OACK's; the timeout stays at the requested 10 since neither
        // OACK named it.
        EXPECT_EQ(dlg.m_uploadSocket.m_nBlockSize, 512);
        EXPECT_EQ(dlg.m_uploadSocket.m_nTimeout, 10);
    });
}

TEST(UploadScripted, ErrorEndsTheTransferButALaterAckOfTheLastBlockSendsTheNext) {
    const Bytes& image = UseTestImage(kImageSize);
    Router router("127.0.3.43");
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        // A plain ACK 0 answers the write request without options, and block 1 still carries 4096
        // bytes.
        router.transfer.SendTo(Ack(0), router.program);
        ASSERT_TRUE(NextData(router.transfer, 1, image, 4096));
        // Error code 2 ends the transfer and is logged as an access violation.
        router.transfer.SendTo(Error(2, "no"), router.program);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        EXPECT_EQ(Log(window), "Access violation.\r\n");
        EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u);
        // For 1.5 s after the error nothing more goes out, and no timer is left running.
        EXPECT_TRUE(router.transfer.Quiet(1500)) << "retransmission after an error";

        // An ACK of block 1 after the error still makes block 2 go out, as the test's name says.
        router.transfer.SendTo(Ack(1), router.program);
        EXPECT_TRUE(NextData(router.transfer, 2, image, 4096));
    });
}

TEST(UploadScripted, RefusedOptionIsToldToTheRoutersTransferPort) {
    UseTestImage(kImageSize);
    Router router("127.0.3.44");
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        // 70000 lies above the allowed 1 to 4108 bytes.
        router.transfer.SendTo(Oack({{"blksize", "70000"}, {"timeout", "5"}}), router.program);
        Datagram refusal;
        // The refusal, ERROR opcode 5 with code 8, goes to the port the OACK came from, while port
        // 69 hears nothing.
        ASSERT_TRUE(router.transfer.Receive(refusal, 5000));
        EXPECT_EQ(Field16(refusal.bytes, 0), 5);
        EXPECT_EQ(Field16(refusal.bytes, 2), 8) << "option negotiation refused";
        EXPECT_EQ(refusal.bytes.back(), 0) << "the text ends in its NUL";

        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        EXPECT_EQ(Log(window), "Refused the router's option blksize 70000 (allowed: 1 to 4108 "
                               "bytes, fewer than 65535 blocks).\r\n");
        EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u);
        EXPECT_TRUE(router.transfer.Quiet(300));
        EXPECT_TRUE(router.server.Quiet(0));
    });
}

TEST(UploadScripted, DatagramsFromAnotherAddressAreDropped) {
    const Bytes& image = UseTestImage(1720313);
    qrv508sim::SimConfig config = RouterAt("127.0.3.45");
    config.resend = false;
    // The simulator holds back at block 3 for 1.5 s, leaving time for the stranger's datagrams
    // while the transfer is still running.
    config.delay_at = {{3, qrv508sim::Millis(1500)}};
    qrv508sim::Simulator router(config);
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;
    // A loopback address other than the router's, so its datagrams come from a stranger.
    UdpPeer stranger("127.0.3.46", 0);
    ASSERT_TRUE(stranger.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, "127.0.3.45");
        ASSERT_TRUE(WaitFor([&] { return dlg.m_uploadSocket.m_nLastBlock == 3; }));
        // Kept to show that the stranger's ACK and OACK did not move the transfer's destination
        // port.
        const std::uint16_t routerPort = dlg.m_uploadSocket.m_peer.sin_port;
        // The program's upload socket, as the router sees it.
        const sockaddr_in program = Endpoint("127.0.3.45", UploadPort(dlg));
        // Each of these would abort, restart or divert the transfer if it were taken.
        stranger.SendTo(Error(2, "x"), program);
        stranger.SendTo(Oack({{"blksize", "512"}}), program);
        stranger.SendTo(Ack(3), program);
        stranger.SendTo(Error(65535, "stranger's words"), program);
        EXPECT_TRUE(stranger.Quiet(300)) << "the program answered a stranger";
        EXPECT_EQ(StatesOf(window), kBusy);
        EXPECT_EQ(dlg.m_uploadSocket.m_peer.sin_port, routerPort);
        EXPECT_NE(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u);

        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000));
        EXPECT_EQ(Log(window), "");
    });

    ASSERT_TRUE(router.wait_for_transfer(qrv508sim::Millis(10000)));
    router.stop();
    const qrv508sim::TransferSummary transfer = router.result().transfer;
    EXPECT_EQ(transfer.state, qrv508sim::TransferState::Complete);
    // No extra packets reached the router, so none of the stranger's datagrams triggered a send.
    EXPECT_EQ(transfer.retransmissions + transfer.duplicates + transfer.unexpected, 0u);
    EXPECT_TRUE(router.image() == image);
}

TEST(UploadScripted, DatagramsBeforeTheFirstWriteRequestAreDropped) {
    const Bytes& image = UseTestImage(kImageSize);
    Router router("127.0.3.47");
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // The upload socket is already bound before any upload, so these datagrams do reach it.
        const sockaddr_in program = Endpoint("127.0.3.47", UploadPort(dlg));
        // An OACK, an ACK 0 and an ERROR with no write request out: none may start, answer or end
        // anything.
        router.transfer.SendTo(Oack({{"blksize", "512"}}), program);
        router.transfer.SendTo(Ack(0), program);
        router.transfer.SendTo(Error(2, "x"), program);
        EXPECT_TRUE(router.transfer.Quiet(300)) << "the program sent before any upload";
        EXPECT_EQ(StatesOf(window), kIdle);
        EXPECT_EQ(Log(window), "");
        EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u);

        // The first upload then starts as if nothing had come.
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        router.transfer.SendTo(Ack(0), router.program);
        EXPECT_TRUE(NextData(router.transfer, 1, image, 4096));
    });
}

// A transfer that ended still answers its router, but what comes after its end belongs to no
// attempt: it must not give the controls back, nor touch the status line, while the operator's
// next search runs.
TEST(UploadScripted, WhatTheRouterSendsAfterTheEndLeavesTheNextSearchBusy) {
    const Bytes& image = UseTestImage(kImageSize);
    const struct {
        const char* name;
        const char* address;
        bool finish; // else the router ends the transfer with an error after block 1
    } cases[] = {{"after the finish", "127.0.3.48", true},
                 {"after a router error", "127.0.3.49", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Router router(c.address);
        ASSERT_TRUE(router.Bound());
        CFirmwareDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            BeginUpload(dlg, window, router.address);
            ASSERT_TRUE(router.TakeWriteRequest());
            router.transfer.SendTo(Ack(0), router.program);
            // With a finish the router acks all 4 blocks; otherwise it takes block 1 and then
            // answers with an error.
            const std::uint16_t last = c.finish ? 4 : 1;
            for (std::uint16_t block = 1; block <= last; ++block) {
                ASSERT_TRUE(NextData(router.transfer, block, image, 4096));
                // In the error case block 1 goes unacknowledged, and the ERROR below ends the
                // transfer instead.
                if (block < last || c.finish)
                    router.transfer.SendTo(Ack(block), router.program);
            }
            if (!c.finish)
                router.transfer.SendTo(Error(2, "no"), router.program);
            ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));

            // Starting a search makes the window busy again, now for a reason that has nothing to
            // do with the upload.
            Click(window, IDC_SEARCH);
            ASSERT_EQ(StatesOf(window), kBusy);
            const StatusShot searching = StatusOf(window);
            // The last ACK once more, and an OACK, which starts a transfer over in any state:
            // its first DATA shows that both were taken.
            router.transfer.SendTo(Ack(last), router.program);
            router.transfer.SendTo(Oack({{"blksize", "4096"}}), router.program);
            // After the error, the repeated ACK 1 still sends block 2; after the finish, ACK 4 has
            // no next block to send.
            if (!c.finish) {
                ASSERT_TRUE(NextData(router.transfer, 2, image, 4096));
            }
            // The OACK then restarts the transfer at block 1.
            ASSERT_TRUE(NextData(router.transfer, 1, image, 4096));
            // Neither datagram may end the search's busy state, change its status text or show the
            // bar.
            EXPECT_EQ(StatesOf(window), kBusy) << "the controls came back during the search";
            EXPECT_EQ(StatusOf(window).text, searching.text);
            EXPECT_FALSE(StatusOf(window).progressShown);
        });
    }
}

} // namespace

namespace {

// An OACK whose options end at its last byte, padded by an option of no meaning in front so
// that the whole datagram is `length` bytes; its "blksize" value stands last.
Bytes PaddedOack(std::size_t length, const char* blockSize) {
    // Bytes after the padding: 2 for the opcode, 4 for "pad" and its NUL, 8 for "blksize" and its
    // NUL, then the value and its NUL.
    const std::size_t tail = 2 + 4 + 8 + std::strlen(blockSize) + 1; // opcode, "pad", blksize
    // The extra 1 is the padding's own NUL; for length 1024 and "512", tail is 18 and the padding
    // 1005 characters, so length must exceed tail.
    const std::string padding(length - tail - 1, 'p');
    return Oack({{"pad", padding.c_str()}, {"blksize", blockSize}});
}

// refused says whether the program must turn the OACK down.
struct LongOackCase {
    const char* name;
    const char* address;
    std::size_t length;
    bool refused;
};

// Lets gtest print a case by its name.
void PrintTo(const LongOackCase& c, std::ostream* os) {
    *os << c.name;
}

class UploadLongOack : public testing::TestWithParam<LongOackCase> {};

// 1024 bytes fit whole and are accepted; 1026 loses the last two bytes ("2" and its NUL), and 1500
// loses far more; both must be refused.
TEST_P(UploadLongOack, OneCutOffAtTheReceiveBufferIsRefusedAndNothingIsWritten) {
    const LongOackCase& c = GetParam();
    UseTestImage(kImageSize);
    Router router(c.address);
    ASSERT_TRUE(router.Bound());

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, router.address);
        ASSERT_TRUE(router.TakeWriteRequest());
        const Bytes oack = PaddedOack(c.length, "512");
        ASSERT_EQ(oack.size(), c.length);
        router.transfer.SendTo(oack, router.program);

        Datagram answer;
        ASSERT_TRUE(router.transfer.Receive(answer, 5000));
        if (!c.refused) {
            EXPECT_EQ(Field16(answer.bytes, 0), 3);
            // 4 header bytes plus 512 data bytes show that blksize was read in full.
            EXPECT_EQ(answer.bytes.size(), 4u + 512u) << "block 1 with the block size offered";
            EXPECT_EQ(StatesOf(window), kBusy);
            // Returns from the lambda: the accepted case ends here.
            return;
        }
        // Read in full, "512" would have been "51": no block may go out with either.
        const std::string line =
            "Refused the router's options: its OACK is longer than 1024 bytes.";
        EXPECT_EQ(Field16(answer.bytes, 0), 5);
        EXPECT_EQ(Field16(answer.bytes, 2), 8) << "option negotiation refused";
        // The refusal's text, NUL-terminated, matches the log line word for word.
        EXPECT_EQ(std::string(answer.bytes.begin() + 4, answer.bytes.end()),
                  line + std::string(1, '\0'));
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }));
        EXPECT_EQ(Log(window), line + "\r\n");
        EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u);
        EXPECT_TRUE(router.transfer.Quiet(300)) << "something went out after the refusal";
        // Nothing went to port 69 either.
        EXPECT_TRUE(router.server.Quiet(0));
    });
}

// The third argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Lengths, UploadLongOack,
    testing::Values(LongOackCase{"FillsTheBufferExactly", "127.0.3.60", 1024, false},
                    LongOackCase{"CutOffInItsLastValue", "127.0.3.61", 1026, true},
                    LongOackCase{"CutOffFarBeyond", "127.0.3.62", 1500, true}),
    [](const testing::TestParamInfo<LongOackCase>& info) { return info.param.name; });

} // namespace
