// The write transfer and its faults, seen on the wire by a raw lock-step client.

#include "SimPeers.h"
#include "loss_filter.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace simtest;
using qrv508sim::OackOverride;
using qrv508sim::TransferState;

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;
// The options a client sends in its WRQ in most tests: 4096-byte blocks and a 10 s timeout. The
// agreed case expects the OACK to state exactly these two pairs back, in this order.
const Options kProgramOptions = {{"blksize", "4096"}, {"timeout", "10"}};

// Three full blocks and a short one.
Bytes small_image() {
    // That is 12388 bytes. Blocks 1 to 3 carry 4096 each and block 4 carries the last 100, so a
    // 4096-byte upload sees four ACKs. With 1024-byte blocks it takes twelve full blocks and a
    // thirteenth of 100.
    return test_image(3 * 4096 + 100);
}

// True for an ERROR packet (opcode 5) with code 0xFFFF whose text fields after the 4-byte header
// are exactly the one string `text`. The tests tell the router's messages apart from ACKs and real
// errors this way.
bool is_router_message(const Datagram& d, const std::string& text) {
    return field16(d.bytes, 0) == 5 && field16(d.bytes, 2) == 0xFFFF &&
           texts(d.bytes, 4) == std::vector<std::string>{text};
}

// One way of shaping the OACK. `blksize` and `timeout` say how the simulator states each option,
// and `stated` is the name/value list the OACK must then carry, in order. The client sends its
// DATA in blocks of `client_block_size`.
struct OackCase {
    const char* name;
    const char* address;
    OackOverride blksize;
    OackOverride timeout;
    Options stated;
    std::uint32_t client_block_size; // what a client keeps or takes from that OACK
};

// Names the case in test output, in place of its bytes.
void PrintTo(const OackCase& c, std::ostream* out) {
    *out << c.name;
}

// Left default, an override makes the simulator state the agreed value, so the agreed case expects
// kProgramOptions back. Value states the given text instead, and Omit leaves the option out of the
// OACK.
const OackOverride kAgreed{};
OackOverride value(const char* text) {
    return {OackOverride::Kind::Value, text};
}
const OackOverride kNone{OackOverride::Kind::Omit, {}};

class OackValueTest : public testing::TestWithParam<OackCase> {};

// Each case starts its own simulator with the overrides and uploads the small image. It then
// checks that the answer is an OACK with exactly the stated pairs, that every block was
// acknowledged, and that the simulator rebuilt the same bytes.
TEST_P(OackValueTest, StatesTheValuesAndStillRebuildsTheImage) {
    const OackCase& c = GetParam();
    qrv508sim::SimConfig config = quick_config(c.address);
    config.oack_blksize = c.blksize;
    config.oack_timeout = c.timeout;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    const Bytes image = small_image();
    const UploadOutcome outcome =
        upload(peer, c.address, image, c.client_block_size, kProgramOptions);
    ASSERT_TRUE(outcome.answered);
    EXPECT_EQ(field16(outcome.answer, 0), 6);
    std::vector<std::string> expected;
    // texts yields a flat list of the OACK's strings after the opcode, so the pairs are flattened
    // to name, value, name, value for the comparison; for no_options the list stays empty.
    for (const auto& [name, text] : c.stated) {
        expected.push_back(name);
        expected.push_back(text);
    }
    EXPECT_EQ(texts(outcome.answer, 2), expected);
    // The short last block adds one ACK to the full blocks: 12388 / 4096 + 1 = 4, and 12388 / 1024
    // + 1 = 13. This holds only because the image size is not a multiple of either block size.
    EXPECT_EQ(outcome.blocks_acknowledged, image.size() / c.client_block_size + 1);
    ASSERT_TRUE(router.wait_for_transfer(5s));
    EXPECT_EQ(router.result().transfer.state, TransferState::Complete);
    EXPECT_TRUE(router.image() == image);
}

// Each case serves on its own loopback address. Timeouts of 0 and 99999, and a missing timeout,
// must still let the transfer finish. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Values, OackValueTest,
    testing::Values(
        OackCase{"agreed", "127.0.1.50", kAgreed, kAgreed, kProgramOptions, 4096},
        OackCase{"blksize_1024",
                 "127.0.1.51",
                 value("1024"),
                 kAgreed,
                 {{"blksize", "1024"}, {"timeout", "10"}},
                 1024},
        OackCase{"timeout_1",
                 "127.0.1.52",
                 kAgreed,
                 value("1"),
                 {{"blksize", "4096"}, {"timeout", "1"}},
                 4096},
        OackCase{"timeout_0",
                 "127.0.1.53",
                 kAgreed,
                 value("0"),
                 {{"blksize", "4096"}, {"timeout", "0"}},
                 4096},
        OackCase{"timeout_99999",
                 "127.0.1.54",
                 kAgreed,
                 value("99999"),
                 {{"blksize", "4096"}, {"timeout", "99999"}},
                 4096},
        OackCase{"timeout_none", "127.0.1.55", kAgreed, kNone, {{"blksize", "4096"}}, 4096},
        // A client told no block size that keeps the one it asked for is still understood.
        OackCase{"blksize_none", "127.0.1.56", kNone, kAgreed, {{"timeout", "10"}}, 4096},
        OackCase{"no_options", "127.0.1.57", kNone, kNone, {}, 4096}),
    [](const testing::TestParamInfo<OackCase>& info) { return info.param.name; });

// With ack0 set, the simulator answers the WRQ with ACK 0 instead of an OACK. A client that still
// sends 4096-byte blocks must be accepted, giving four ACKs and the answered_with_ack0 flag in the
// result.
TEST(TransferTest, Ack0InsteadOfOackAndAClientThatKeepsItsBlockSize) {
    qrv508sim::SimConfig config = quick_config("127.0.1.58");
    config.ack0 = true;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    const Bytes image = small_image();
    const UploadOutcome outcome = upload(peer, "127.0.1.58", image, 4096, kProgramOptions);
    EXPECT_EQ(outcome.answer, ack(0));
    EXPECT_EQ(outcome.blocks_acknowledged, 4u);
    ASSERT_TRUE(router.wait_for_transfer(5s));
    EXPECT_TRUE(router.result().transfer.answered_with_ack0);
    EXPECT_TRUE(router.image() == image);
}

// With no options the blocks are 512 bytes. 5 * 512 = 2560 bytes fill five blocks exactly, so a
// sixth, empty block is needed to mark the end; hence six ACKs and six blocks counted.
TEST(TransferTest, PlainRequestWithoutOptionsGetsAck0And512ByteBlocks) {
    qrv508sim::Simulator router(quick_config("127.0.1.59"));
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    const Bytes image = test_image(5 * 512);
    const UploadOutcome outcome = upload(peer, "127.0.1.59", image, 512, {});
    EXPECT_EQ(outcome.answer, ack(0));
    EXPECT_EQ(outcome.blocks_acknowledged, 6u) << "an exact multiple ends with an empty block";
    ASSERT_TRUE(router.wait_for_transfer(5s));
    EXPECT_EQ(router.result().transfer.blocks, 6u);
    EXPECT_TRUE(router.image() == image);
}

TEST(TransferTest, OackTwiceAndRepeatedDataAreAcknowledgedAgainNotStoredTwice) {
    qrv508sim::SimConfig config = quick_config("127.0.1.60");
    config.oack_twice = true;
    // The five-second interval keeps re-sent answers out of the 400 ms drains, so each drain sees
    // only answers to what was just sent.
    config.resend_interval = 5s; // nothing re-sent while the test counts answers
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    peer.send(endpoint("127.0.1.60", 69), wrq(kProgramOptions));
    const auto answers = peer.drain(400ms);
    // With oack_twice set, the WRQ draws two identical OACKs from the same transfer port.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].bytes, answers[1].bytes);
    EXPECT_EQ(field16(answers[0].bytes, 0), 6);
    const sockaddr_in port = answers[0].from;

    // The way our program answers a second OACK: block 1 again.
    const Bytes image = small_image();
    const Bytes block1(image.begin(), image.begin() + 4096);
    // Sending block 1 twice must draw ACK 1 twice and count one retransmission. The block must be
    // stored only once, so that the rebuilt image still matches.
    peer.send(port, data(1, block1));
    peer.send(port, data(1, block1));
    const auto acks = peer.drain(400ms);
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].bytes, ack(1));
    EXPECT_EQ(acks[1].bytes, ack(1));
    for (std::uint16_t block = 2; block <= 4; ++block) {
        // Block b starts at (b - 1) * 4096. Block 4 starts at 12288 and runs to the end, which is
        // 100 bytes.
        const auto start = image.begin() + (block - 1) * 4096;
        const Bytes payload(start, block == 4 ? image.end() : start + 4096);
        peer.send(port, data(block, payload));
        auto reply = peer.receive(3s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes, ack(block));
    }
    ASSERT_TRUE(router.wait_for_transfer(5s));
    const auto result = router.result();
    EXPECT_EQ(result.transfer.retransmissions, 1u);
    EXPECT_EQ(result.transfer.blocks, 4u);
    EXPECT_TRUE(router.image() == image);
}

// `after` chooses whether the repeated ACK of the previous block follows or precedes the ACK of
// the block that triggered it.
struct DupAckCase {
    const char* name;
    const char* address;
    bool after;
};

// Names the case in test output, in place of its bytes.
void PrintTo(const DupAckCase& c, std::ostream* out) {
    *out << c.name;
}

class DuplicateAckTest : public testing::TestWithParam<DupAckCase> {};

TEST_P(DuplicateAckTest, PreviousBlocksAckComesWithTheRightOne) {
    qrv508sim::SimConfig config = quick_config(GetParam().address);
    // At block 2 the simulator sends ACK 1 once more along with ACK 2. The drain must see exactly
    // those two, in the order the case names.
    config.dup_ack_at = {2};
    config.dup_ack_after = GetParam().after;
    config.resend_interval = 5s; // nothing re-sent while the test counts answers
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    peer.send(endpoint(GetParam().address, 69), wrq(kProgramOptions));
    auto oack = peer.receive(3s);
    ASSERT_TRUE(oack);
    const Bytes image = small_image();
    peer.send(oack->from, data(1, Bytes(image.begin(), image.begin() + 4096)));
    // Consumes ACK 1, so that the drain below sees only the answers to block 2.
    ASSERT_TRUE(peer.receive(3s));
    peer.send(oack->from, data(2, Bytes(image.begin() + 4096, image.begin() + 8192)));
    const auto replies = peer.drain(400ms);
    ASSERT_EQ(replies.size(), 2u);
    const Bytes first = GetParam().after ? ack(2) : ack(1);
    const Bytes second = GetParam().after ? ack(1) : ack(2);
    EXPECT_EQ(replies[0].bytes, first);
    EXPECT_EQ(replies[1].bytes, second);
}

INSTANTIATE_TEST_SUITE_P(Order, DuplicateAckTest,
                         testing::Values(DupAckCase{"before", "127.0.1.61", false},
                                         DupAckCase{"after", "127.0.1.62", true}),
                         [](const auto& info) { return info.param.name; });

// One router message goes out at block 2 and another after the last ACK. Messages that arrive
// during the upload are kept in outcome.extra. The final one may come after upload returns, so a
// further 300 ms of datagrams is added.
TEST(TransferTest, RouterMessagesAtABlockAndAfterTheLastAck) {
    qrv508sim::SimConfig config = quick_config("127.0.1.63");
    config.message_at = {2};
    config.message_after_last = true;
    config.message_text = "Erasing ...\r\n";
    config.final_message_text = "Done.\r\n";
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    const UploadOutcome outcome = upload(peer, "127.0.1.63", small_image(), 4096, kProgramOptions);
    EXPECT_EQ(outcome.blocks_acknowledged, 4u);
    std::vector<Datagram> messages = outcome.extra;
    for (auto& late : peer.drain(300ms))
        messages.push_back(std::move(late));
    // Repeated ACKs (opcode 4) can also land in extra, so they are dropped before counting. What
    // is left must be the two messages, in the order they were sent.
    std::erase_if(messages, [](const Datagram& d) { return field16(d.bytes, 0) == 4; });
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(is_router_message(messages[0], "Erasing ...\r\n"));
    EXPECT_TRUE(is_router_message(messages[1], "Done.\r\n"));
    EXPECT_EQ(router.result().router_messages, 2u);
}

// `expected` is the whole ERROR packet: opcode 5 and code 2, then the text laid out as the form
// says.
struct FormCase {
    const char* name;
    const char* address;
    qrv508sim::TextForm form;
    Bytes expected;
};

// Names the case in test output, in place of its bytes.
void PrintTo(const FormCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorFormTest : public testing::TestWithParam<FormCase> {};

// Answering block 2 with an error ends the transfer; the form shapes the packet's text.
TEST_P(ErrorFormTest, ErrorAtABlockEndsTheTransfer) {
    qrv508sim::SimConfig config = quick_config(GetParam().address);
    config.error_at = 2;
    config.error_code = 2;
    config.error_text = "No";
    config.error_form = GetParam().form;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    // Block 2 gets the error and no ACK, so upload waits out its patience; one second instead of
    // three keeps the test short.
    const UploadOutcome outcome =
        upload(peer, GetParam().address, small_image(), 4096, kProgramOptions, 1s);
    EXPECT_EQ(outcome.blocks_acknowledged, 1u);
    // The error packet is the only datagram beyond the expected ACKs, and only block 1 was stored
    // before the refusal.
    ASSERT_EQ(outcome.extra.size(), 1u);
    EXPECT_EQ(outcome.extra[0].bytes, GetParam().expected);
    ASSERT_TRUE(router.wait_for_transfer(3s));
    EXPECT_EQ(router.result().transfer.state, TransferState::Refused);
    EXPECT_EQ(router.result().transfer.blocks, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ErrorFormTest,
    testing::Values(FormCase{"terminated",
                             "127.0.1.64",
                             qrv508sim::TextForm::Terminated,
                             {0, 5, 0, 2, 'N', 'o', 0}},
                    FormCase{"bare", "127.0.1.65", qrv508sim::TextForm::Bare, {0, 5, 0, 2}},
                    FormCase{"unterminated",
                             "127.0.1.66",
                             qrv508sim::TextForm::Unterminated,
                             {0, 5, 0, 2, 'N', 'o'}}),
    [](const auto& info) { return info.param.name; });

// error_at 0 makes the simulator answer the WRQ itself with the error, here code 3 and "Full" with
// its terminating NUL. No block is ever acknowledged.
TEST(TransferTest, ErrorAtBlockZeroRefusesTheWriteRequest) {
    qrv508sim::SimConfig config = quick_config("127.0.1.67");
    config.error_at = 0;
    config.error_code = 3;
    config.error_text = "Full";
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    const UploadOutcome outcome = upload(peer, "127.0.1.67", small_image(), 4096, kProgramOptions);
    EXPECT_EQ(outcome.answer, (Bytes{0, 5, 0, 3, 'F', 'u', 'l', 'l', 0}));
    EXPECT_EQ(outcome.blocks_acknowledged, 0u);
}

// Packets the simulator drops on the way in and on the way out.
struct LossCase {
    const char* name;
    const char* address;
    std::vector<qrv508sim::PacketRule> drop_in;
    std::vector<qrv508sim::PacketRule> drop_out;
};

// Names the case in test output, in place of its bytes.
void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

class GivenLossTest : public testing::TestWithParam<LossCase> {};

// Every loss is repaired by the simulator's own re-sending, at 200 ms.
TEST_P(GivenLossTest, ResendingRepairsTheLoss) {
    qrv508sim::SimConfig config = quick_config(GetParam().address);
    config.drop_in = GetParam().drop_in;
    config.drop_out = GetParam().drop_out;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    const Bytes image = small_image();
    const UploadOutcome outcome = upload(peer, GetParam().address, image, 4096, kProgramOptions);
    EXPECT_EQ(outcome.blocks_acknowledged, 4u);
    ASSERT_TRUE(router.wait_for_transfer(5s));
    EXPECT_GE(router.result().transfer.answer_resends, 1u);
    EXPECT_TRUE(router.image() == image);
}

// The case names read each rule as an opcode, a block number (nullopt for any) and how many times
// to drop. So the cases lose the OACK once, ACK 2 twice, incoming DATA 3 once, and the last ACK
// once.
INSTANTIATE_TEST_SUITE_P(
    Rules, GivenLossTest,
    testing::Values(LossCase{"oack_lost", "127.0.1.68", {}, {{6, std::nullopt, 1}}},
                    LossCase{"ack_2_lost_twice", "127.0.1.69", {}, {{4, 2, 2}}},
                    LossCase{"data_3_lost", "127.0.1.70", {{3, 3, 1}}, {}},
                    LossCase{"last_ack_lost", "127.0.1.71", {}, {{4, 4, 1}}}),
    [](const auto& info) { return info.param.name; });

// With resend off, the dropped ACK 1 is never sent again. The client waits without answering and
// the 800 ms drain stays empty. The simulator must then give the transfer up with no re-sends
// counted.
TEST(TransferTest, WithoutResendALostAckStaysLostAndSilenceEndsTheTransfer) {
    qrv508sim::SimConfig config = quick_config("127.0.1.72");
    config.resend = false;
    config.resend_interval = 100ms;
    config.resend_limit = 3;
    config.drop_out = {{4, 1, 1}};
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    peer.send(endpoint("127.0.1.72", 69), wrq(kProgramOptions));
    auto oack = peer.receive(3s);
    ASSERT_TRUE(oack);
    peer.send(oack->from, data(1, Bytes(4096, 7)));
    EXPECT_TRUE(peer.drain(800ms).empty());
    ASSERT_TRUE(router.wait_for_transfer(5s));
    EXPECT_EQ(router.result().transfer.state, TransferState::Abandoned);
    EXPECT_EQ(router.result().transfer.answer_resends, 0u);
}

// A second client's WRQ arrives while the first transfer waits for block 2. The new upload must
// complete and become the image kept, with two transfers counted.
TEST(TransferTest, NewWriteRequestReplacesTheRunningTransfer) {
    qrv508sim::Simulator router(quick_config("127.0.1.73"));
    ASSERT_TRUE(router.start());
    UdpPeer first;
    first.send(endpoint("127.0.1.73", 69), wrq(kProgramOptions));
    auto old_port = first.receive(3s);
    ASSERT_TRUE(old_port);
    first.send(old_port->from, data(1, Bytes(4096, 1)));
    ASSERT_TRUE(first.receive(3s));

    UdpPeer second;
    const Bytes image = small_image();
    const UploadOutcome outcome = upload(second, "127.0.1.73", image, 4096, kProgramOptions);
    EXPECT_EQ(outcome.blocks_acknowledged, 4u);
    ASSERT_TRUE(router.wait_for_transfer(5s));
    EXPECT_EQ(router.result().transfers, 2u);
    EXPECT_TRUE(router.image() == image);

    // Block 2 sent to the old transfer port afterwards must draw no ACK. An empty drain passes,
    // and replies of other kinds are allowed.
    first.send(old_port->from, data(2, Bytes(4096, 2)));
    for (const auto& d : first.drain(400ms))
        EXPECT_NE(field16(d.bytes, 0), 4) << "the replaced transfer answered";
}

// A DATA packet sent to the transfer port from a socket other than the client's must draw an ERROR
// with code 5. It must also leave the stored block count at zero.
TEST(TransferTest, DataFromAStrangerGetsUnknownTransferId) {
    qrv508sim::Simulator router(quick_config("127.0.1.74"));
    ASSERT_TRUE(router.start());
    UdpPeer client;
    client.send(endpoint("127.0.1.74", 69), wrq(kProgramOptions));
    auto oack = client.receive(3s);
    ASSERT_TRUE(oack);
    UdpPeer stranger;
    stranger.send(oack->from, data(1, Bytes(4096, 9)));
    auto refusal = stranger.receive(3s);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(field16(refusal->bytes, 0), 5);
    EXPECT_EQ(field16(refusal->bytes, 2), 5);
    EXPECT_EQ(router.result().transfer.blocks, 0u);
}

TEST(TransferTest, DelayedLastAckCountsInTheTransferTime) {
    qrv508sim::SimConfig config = quick_config("127.0.1.75");
    // The ACK of block 4 is held back 600 ms, and the long resend interval keeps a re-send from
    // ending the wait early. transfer_us is in microseconds, so the delay must show as at least
    // 600000.
    config.delay_at = {{4, 600ms}};
    config.resend_interval = 5s;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    const UploadOutcome outcome = upload(peer, "127.0.1.75", small_image(), 4096, kProgramOptions);
    EXPECT_EQ(outcome.blocks_acknowledged, 4u);
    ASSERT_TRUE(router.wait_for_transfer(5s));
    EXPECT_GE(router.result().transfer.transfer_us, 600000);
}

// Two filters built from the same config and seed must drop the same packets.
TEST(LossFilterTest, SeededRandomLossIsRepeatableAndNearItsFraction) {
    qrv508sim::SimConfig config;
    config.loss_in = 0.25;
    config.seed = 11;
    qrv508sim::LossFilter a(config);
    qrv508sim::LossFilter b(config);
    const Bytes packet = ack(1);
    int lost = 0;
    for (int i = 0; i < 4000; ++i) {
        // Filter a is also asked about spared and outward packets each round, while b is not. The
        // equality check therefore holds only if those calls leave a's random sequence untouched.
        const bool dropped = a.drops(qrv508sim::Direction::In, packet, true);
        ASSERT_EQ(dropped, b.drops(qrv508sim::Direction::In, packet, true)) << i;
        lost += dropped;
        EXPECT_FALSE(a.drops(qrv508sim::Direction::In, packet, false)) << "port 69 is spared";
        EXPECT_FALSE(a.drops(qrv508sim::Direction::Out, packet, true)) << "no loss set outward";
    }
    // At a fraction of 0.25, the expected count over 4000 packets is 1000; the bounds allow 200
    // either way.
    EXPECT_GT(lost, 800);
    EXPECT_LT(lost, 1200);
}

} // namespace
