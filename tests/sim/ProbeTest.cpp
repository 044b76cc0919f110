// The probe on UDP 69: a read request for TROUTER.BIN, answered from the router's own address.

#include "SimPeers.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <ostream>

#include <thread>

using namespace simtest;
using qrv508sim::ProbeAnswer;

namespace {

// A TFTP ERROR packet: opcode 5, code 0, then the text "Ready" ending in a NUL.
const Bytes kReady = {0, 5, 0, 0, 'R', 'e', 'a', 'd', 'y', 0};

// An RRQ (opcode 1) for TROUTER.BIN in octet mode: 2 + 11 + 1 + 5 + 1 = 20 bytes. It must equal
// rrq_probe() byte for byte.
TEST(ProbeTest, HandBuiltProbeGetsRouterErrorFromTheRoutersAddress) {
    qrv508sim::Simulator router(quick_config("127.0.1.40"));
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    const Bytes probe = {0,   1,   'T', 'R', 'O', 'U', 'T', 'E', 'R', '.',
                         'B', 'I', 'N', 0,   'o', 'c', 't', 'e', 't', 0};
    ASSERT_EQ(probe.size(), 20u);
    ASSERT_EQ(probe, rrq_probe());
    peer.send(endpoint("127.0.1.40", 69), probe);

    auto answer = peer.receive(3s);
    ASSERT_TRUE(answer);
    // The reply is an ERROR with code 0xFFFF. It comes from port 69 itself, not from a new
    // transfer port.
    EXPECT_EQ(field16(answer->bytes, 0), 5);
    EXPECT_EQ(field16(answer->bytes, 2), 0xFFFF);
    EXPECT_GT(answer->bytes.size(), 5u);
    EXPECT_EQ(answer->bytes.back(), 0) << "the text ends with its NUL";
    EXPECT_EQ(answer->from.sin_addr.s_addr, endpoint("127.0.1.40", 69).sin_addr.s_addr);
    EXPECT_EQ(answer->from.sin_port, endpoint("127.0.1.40", 69).sin_port);
    EXPECT_EQ(router.result().probes, 1u);
}

struct OtherAnswerCase {
    const char* name;
    const char* address;
    ProbeAnswer answer;
    std::uint16_t opcode;
    // Checked only when the reply is not an OACK, which has no fixed field after its opcode.
    std::uint16_t second_field; // error code or block number
};

// Names the case in test output, in place of its bytes.
void PrintTo(const OtherAnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class OtherProbeAnswerTest : public testing::TestWithParam<OtherAnswerCase> {};

// A server of another kind; the searcher's "Ready" reply reaches the port that answered.
TEST_P(OtherProbeAnswerTest, AnswersAsConfiguredAndCountsTheReadyReply) {
    const OtherAnswerCase& c = GetParam();
    qrv508sim::SimConfig config = quick_config(c.address);
    config.probe_answer = c.answer;
    // Sets the code that the error_1 case expects; the other kinds of answer do not check it.
    config.probe_error_code = 1;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    peer.send(endpoint(c.address, 69), rrq_probe());
    auto answer = peer.receive(3s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(field16(answer->bytes, 0), c.opcode);
    if (c.opcode != 6) {
        EXPECT_EQ(field16(answer->bytes, 2), c.second_field);
    }

    // The Ready packet goes to whatever address and port answered. The counter is then polled up
    // to 300 × 10 ms, that is, 3 s.
    peer.send(answer->from, kReady);
    for (int i = 0; i < 300 && router.result().ready_packets == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(router.result().ready_packets, 1u);
}

// Expected opcodes: ERROR 5 carrying code 1, DATA 3 for block 1, ACK 4 for block 0, and OACK 6.
INSTANTIATE_TEST_SUITE_P(
    Answers, OtherProbeAnswerTest,
    testing::Values(OtherAnswerCase{"error_1", "127.0.1.41", ProbeAnswer::OtherError, 5, 1},
                    OtherAnswerCase{"data", "127.0.1.42", ProbeAnswer::Data, 3, 1},
                    OtherAnswerCase{"ack", "127.0.1.43", ProbeAnswer::Ack, 4, 0},
                    OtherAnswerCase{"oack", "127.0.1.44", ProbeAnswer::Oack, 6, 0}),
    [](const testing::TestParamInfo<OtherAnswerCase>& info) { return info.param.name; });

// The rule {opcode 1, any block, count 1} drops only the first RRQ. The second probe then gets the
// router's 0xFFFF error.
TEST(ProbeTest, SilentRouterAndDroppedProbe) {
    qrv508sim::SimConfig config = quick_config("127.0.1.45");
    config.drop_in.push_back({1, std::nullopt, 1});
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    peer.send(endpoint("127.0.1.45", 69), rrq_probe());
    EXPECT_FALSE(peer.receive(500ms)) << "the first probe was to be lost";
    peer.send(endpoint("127.0.1.45", 69), rrq_probe());
    auto answer = peer.receive(3s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(field16(answer->bytes, 2), 0xFFFF);
}

// One router never answers and the other answers only after 700 ms. Nothing can come within 350
// ms, the next reply must be the late router's, and no second reply follows.
TEST(ProbeTest, ProbeNoneAndProbeDelay) {
    qrv508sim::SimConfig silent = quick_config("127.0.1.46");
    silent.probe_answer = ProbeAnswer::None;
    qrv508sim::SimConfig late = quick_config("127.0.1.47");
    late.probe_delay = 700ms;
    qrv508sim::Simulator silent_router(silent);
    qrv508sim::Simulator late_router(late);
    ASSERT_TRUE(silent_router.start());
    ASSERT_TRUE(late_router.start());
    UdpPeer peer;
    peer.send(endpoint("127.0.1.46", 69), rrq_probe());
    peer.send(endpoint("127.0.1.47", 69), rrq_probe());
    EXPECT_FALSE(peer.receive(350ms)) << "neither may answer this soon";
    auto answer = peer.receive(3s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->from.sin_addr.s_addr, endpoint("127.0.1.47", 69).sin_addr.s_addr);
    EXPECT_FALSE(peer.receive(500ms));
}

// A read for any other file gets TFTP error 1 and is not counted as a probe.
TEST(ProbeTest, ReadOfAnotherFileIsNotFound) {
    qrv508sim::Simulator router(quick_config("127.0.1.48"));
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    Bytes other = {0, 1, 'x', 0, 'o', 'c', 't', 'e', 't', 0};
    peer.send(endpoint("127.0.1.48", 69), other);
    auto answer = peer.receive(3s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(field16(answer->bytes, 0), 5);
    EXPECT_EQ(field16(answer->bytes, 2), 1);
    EXPECT_EQ(router.result().probes, 0u);
}

} // namespace
