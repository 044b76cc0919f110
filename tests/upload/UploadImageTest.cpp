// The whole image, from the main window to the simulated router.
#include "UploadSupport.h"

#include <gtest/gtest.h>

using namespace movaran::test;
using namespace upload_test;

TEST(UploadImage, ArrivesByteForByteIn420BlocksAndRestoresTheControlsWithoutAWord) {
    const Bytes& image = UseTestImage(1720313);
    qrv508sim::SimConfig config = RouterAt("127.0.3.1");
    // Without the simulator's own re-sends, any retransmission, duplicate or unexpected packet it
    // counts at the end can only come from the program.
    config.resend = false;
    qrv508sim::Simulator router(config);
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        BeginUpload(dlg, window, "127.0.3.1");
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 60000));
        EXPECT_EQ(Log(window), "");
        // A timer id of 0 means no timer is left running once the window is idle.
        EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u) << "a timer outlived the transfer";
    });

    ASSERT_TRUE(router.wait_for_transfer(qrv508sim::Millis(10000)));
    router.stop();
    const qrv508sim::TransferSummary transfer = router.result().transfer;
    EXPECT_EQ(transfer.state, qrv508sim::TransferState::Complete);
    EXPECT_EQ(transfer.blocks, 420u);
    EXPECT_EQ(transfer.block_size, 4096u);
    // 1720313 bytes are 419 full blocks of 4096 (1716224 bytes) plus a last block of 4089, hence
    // 420 blocks.
    EXPECT_EQ(transfer.bytes - 419u * 4096u, 4089u) << "the last block's size";
    EXPECT_EQ(transfer.retransmissions + transfer.duplicates + transfer.unexpected, 0u);
    EXPECT_TRUE(router.image() == image) << "sha256 " << transfer.sha256;
}
