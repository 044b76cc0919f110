// Independent TFTP clients from Debian's packages upload the image to the simulator.

#include "SimPeers.h"
#include "simulator.h"

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

using namespace simtest;

namespace {

struct InteropCase {
    const char* name;
    const char* address;
    bool curl; // else atftp
    double loss;
};

// Names the case in test output, in place of its bytes.
void PrintTo(const InteropCase& c, std::ostream* out) {
    *out << c.name;
}

std::string upload_command(const InteropCase& c, const std::string& file) {
    if (c.curl)
        return "curl -sS --noproxy '*' -T " + file + " tftp://" + c.address +
               "/TROUTER.BIN --tftp-blksize 4096";
    return std::string("atftp --option 'blksize 4096' --option 'timeout 1' -p -l ") + file +
           " -r TROUTER.BIN " + c.address;
}

class InteropTest : public testing::TestWithParam<InteropCase> {};

// Under loss, the negotiated timeout is the client's own (curl asks 6 s, atftp is told 1 s);
// what keeps each run near ten seconds is the simulator re-sending its last ACK after 200 ms,
// with 5 % of the datagrams lost each way, seed 7: about forty losses in all.
TEST_P(InteropTest, ImageArrivesByteIdentical) {
    const InteropCase& c = GetParam();
    qrv508sim::SimConfig config = quick_config(c.address);
    config.loss_in = c.loss;
    config.loss_out = c.loss;
    config.seed = 7;
    qrv508sim::Simulator router(config);
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;

    const Bytes image = test_image();
    const std::string file = write_temp_file(image);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(run_command(upload_command(c, file), 60), 0);
    ::unlink(file.c_str());

    ASSERT_TRUE(router.wait_for_transfer(10s));
    const qrv508sim::SimResult result = router.result();
    EXPECT_EQ(result.transfer.state, qrv508sim::TransferState::Complete);
    EXPECT_EQ(result.transfer.bytes, 1720313u);
    EXPECT_EQ(result.transfer.blocks, 420u);
    EXPECT_EQ(result.transfer.block_size, 4096u);
    EXPECT_EQ(result.transfer.sha256, sha256_of(image));
    EXPECT_TRUE(router.image() == image);
    EXPECT_GE(result.transfer.transfer_us, 0);
    if (c.loss > 0) {
        EXPECT_GT(result.transfer.answer_resends, 0u) << "the loss never struck";
    } else {
        EXPECT_EQ(result.transfer.answer_resends, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, InteropTest,
                         testing::Values(InteropCase{"curl", "127.0.1.10", true, 0.0},
                                         InteropCase{"curl_lossy", "127.0.1.11", true, 0.05},
                                         InteropCase{"atftp", "127.0.1.12", false, 0.0},
                                         InteropCase{"atftp_lossy", "127.0.1.13", false, 0.05}),
                         [](const testing::TestParamInfo<InteropCase>& info) {
                             return info.param.name;
                         });

} // namespace
