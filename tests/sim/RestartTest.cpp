// A router that restarts after it has taken a whole image: both ports close a set time after the
// last ACK, and open again after another, or never; what it counted and the image stay.

#include "SimPeers.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <thread>

using namespace simtest;

namespace {

using Clock = std::chrono::steady_clock;

// True only when the router's own reply, an ERROR with code 0xFFFF, comes within 300 ms.
bool probe_answered(const std::string& address) {
    UdpPeer peer;
    peer.send(endpoint(address, 69), rrq_probe());
    const auto answer = peer.receive(300ms);
    return answer && field16(answer->bytes, 0) == 5 && field16(answer->bytes, 2) == 0xFFFF;
}

// A temporary client is enough: success to connect is the whole answer, and the socket closes at
// the end of the statement.
bool login_accepts(const std::string& address) {
    return TcpClient(address).connected();
}

// Polls until the login port's answer is `accepting`; how long that took, or nothing.
std::optional<Clock::duration> until_login(const std::string& address, bool accepting,
                                           std::chrono::milliseconds within) {
    // Polls every 20 ms against a steady clock, so the time measured is unaffected by changes to
    // the wall clock.
    const auto start = Clock::now();
    while (Clock::now() - start < within) {
        if (login_accepts(address) == accepting)
            return Clock::now() - start;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

// The router goes away 1000 ms after the last ACK and comes back 600 ms later. 3 × 4096 + 10 bytes
// is four blocks: three full ones and one of 10 bytes.
TEST(RestartTest, GoesAwayAfterEachImageAndComesBackKeepingWhatItTook) {
    const std::string address = "127.0.1.90";
    qrv508sim::SimConfig config = quick_config(address);
    config.gone_after = 1000ms;
    config.back_after = 600ms;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    const Bytes image = test_image(3 * 4096 + 10);

    for (std::uint32_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE("image " + std::to_string(round));
        UdpPeer peer;
        const UploadOutcome outcome =
            upload(peer, address, image, 4096, {{"blksize", "4096"}, {"timeout", "1"}});
        ASSERT_EQ(outcome.blocks_acknowledged, 4u);
        // Still there right after the last ACK: it goes only once its time is up.
        EXPECT_TRUE(login_accepts(address));
        EXPECT_TRUE(probe_answered(address));

        // Measuring from when the login port is first seen closed gives the start of the time
        // away.
        ASSERT_TRUE(until_login(address, false, 5000ms)) << "it never went away";
        const auto gone = Clock::now();
        EXPECT_FALSE(probe_answered(address)) << "port 69 answered while it was away";
        EXPECT_FALSE(login_accepts(address));
        ASSERT_TRUE(until_login(address, true, 5000ms)) << "it never came back";
        // Away for its 600 ms, less the polls' own steps.
        EXPECT_GE(Clock::now() - gone, 500ms);
        EXPECT_TRUE(probe_answered(address));

        // The counters grow by one per round, so a restart keeps what it had counted.
        const qrv508sim::SimResult result = router.result();
        EXPECT_EQ(result.restarts, round);
        EXPECT_EQ(result.images, round);
        EXPECT_EQ(result.transfers, round);
        EXPECT_EQ(result.transfer.sha256, sha256_of(image));
    }
    EXPECT_TRUE(router.image() == image);
}

// gone_after 0 restarts right after the image, and never_back keeps both ports shut. A 100-byte
// image in 512-byte blocks is a single short block.
TEST(RestartTest, ARouterThatNeverComesBackStaysAway) {
    const std::string address = "127.0.1.91";
    qrv508sim::SimConfig config = quick_config(address);
    config.gone_after = 0ms;
    config.never_back = true;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    ASSERT_EQ(upload(peer, address, test_image(100), 512, {}).blocks_acknowledged, 1u);

    ASSERT_TRUE(until_login(address, false, 3000ms));
    // Another 1.5 s without the port opening counts as staying away.
    EXPECT_FALSE(until_login(address, true, 1500ms)) << "it came back";
    EXPECT_FALSE(probe_answered(address));
    EXPECT_EQ(router.result().restarts, 1u);
    EXPECT_EQ(router.result().images, 1u);
}

// A transfer cut off before its last block is no image: no restart follows it.
TEST(RestartTest, OnlyAWholeImageIsFollowedByARestart) {
    // resend_limit 1 lets the router give up after a single re-sent ACK. Only block 1, a full 512
    // bytes, is sent; in TFTP a full block means more is to come, so the transfer never ends.
    const std::string address = "127.0.1.92";
    qrv508sim::SimConfig config = quick_config(address);
    config.gone_after = 0ms;
    config.resend_limit = 1;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start());
    UdpPeer peer;
    ASSERT_TRUE(peer.send(endpoint(address, 69), wrq({{"blksize", "512"}})));
    const auto answer = peer.receive(3s);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(peer.send(answer->from, data(1, Bytes(512, 7))));
    // The login port must stay open through 1.5 s of polling.
    EXPECT_FALSE(until_login(address, false, 1500ms)) << "it went away without an image";
    EXPECT_EQ(router.result().restarts, 0u);
    EXPECT_EQ(router.result().images, 0u);
}

// Either delay option, or --never-back, turns restarts on; with neither, restarts() is false.
TEST(RestartTest, OptionsReachTheConfigAndBadValuesAreRefused) {
    std::string error;
    auto cli = parse_sim_words({"--gone-after-ms", "1500", "--back-after-ms", "2500"}, error);
    ASSERT_TRUE(cli) << error;
    EXPECT_EQ(cli->config.gone_after, 1500ms);
    EXPECT_EQ(cli->config.back_after, 2500ms);
    EXPECT_FALSE(cli->config.never_back);
    EXPECT_TRUE(cli->config.restarts());

    cli = parse_sim_words({"--never-back"}, error);
    ASSERT_TRUE(cli) << error;
    EXPECT_TRUE(cli->config.never_back);
    EXPECT_TRUE(cli->config.restarts());

    cli = parse_sim_words({}, error);
    ASSERT_TRUE(cli) << error;
    EXPECT_FALSE(cli->config.restarts());

    // The bad values are a non-number, a negative number, and a value given to an option that
    // takes none.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--gone-after-ms", "soon"}, {"--back-after-ms", "-5"}, {"--never-back=yes"}}) {
        EXPECT_FALSE(parse_sim_words(words, error)) << words[0];
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
