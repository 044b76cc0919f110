// The upload against the simulated router's faults, one row each: what arrives, what the log
// says, and how long a lost packet holds the transfer up.
#include "UploadSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace movaran::test;
using namespace upload_test;
using qrv508sim::Millis;
using qrv508sim::OackOverride;
using qrv508sim::PacketRule;
using qrv508sim::SimConfig;
using qrv508sim::TransferState;

namespace {

// TFTP opcodes of DATA and ACK, used to say which packet a drop rule matches.
constexpr std::uint16_t kData = 3;
constexpr std::uint16_t kAck = 4;

// One row of the table: the router fault to apply and what the transfer, the log and the
// simulator's summary must show; the defaults describe a clean, complete transfer with 4096-byte
// blocks and a 10 s timeout.
struct FaultCase {
    const char* name;
    const char* address;
    std::size_t imageSize;
    // Changes the simulator's configuration before it starts; when empty the router behaves
    // normally.
    std::function<void(SimConfig&)> fault;
    TransferState state = TransferState::Complete;
    std::uint32_t blocks = 0; // blocks stored, the empty last one included
    std::uint32_t blockSize = 4096;
    int timeout = 10; // seconds, as the socket took them
    // Packets the simulator counted as sent to it again.
    std::uint32_t retransmissions = 0;
    std::string log{};
    int uploads = 1;         // from the same window, one after the other
    std::string logMidway{}; // when set: shown while the transfer is still under way
    // Checked against the simulator's transfer time in microseconds; the lower bound applies only
    // to a complete transfer.
    int minMs = 0;           // bounds of the simulator's transfer time
    int maxMs = 60000;
};

// Rows are named in the test's name; their bytes say nothing.
void PrintTo(const FaultCase& row, std::ostream* out) {
    *out << row.name;
}

// An OACK override that sends the given text as the option's value.
OackOverride Value(const char* text) {
    return {OackOverride::Kind::Value, text};
}

// An OACK override that leaves the option out of the OACK.
OackOverride Omit() {
    return {OackOverride::Kind::Omit, {}};
}

// A packet rule for the given opcode and block, used in drop_in and drop_out.
PacketRule Drop(std::uint16_t opcode, std::uint16_t block) {
    return {opcode, block, 1};
}

// Retransmission every second instead of every ten; the router re-sends nothing of its own.
void QuickAndQuiet(SimConfig& config) {
    // The socket takes the router's 1 s timeout, so each lost packet costs about a second instead
    // of ten.
    config.oack_timeout = Value("1");
    config.resend = false;
}

// Builds the exact log line expected for a refused option; every option other than blksize gets
// the timeout's range.
std::string Refusal(const char* option, const char* value) {
    const std::string allowed = std::string(option) == "blksize"
                                    ? "1 to 4108 bytes, fewer than 65535 blocks"
                                    : "1 to 255 seconds";
    return std::string("Refused the router's option ") + option + " " + value +
           " (allowed: " + allowed + ").\r\n";
}

// A row in which the router offers an out-of-range value for one option; the option's name picks
// which OACK field the fault overrides.
FaultCase Refused(const char* name, const char* address, const char* option, const char* value,
                  std::size_t imageSize = 20000) {
    FaultCase row{name, address, imageSize, [option, value](SimConfig& config) {
                      (std::string(option) == "blksize" ? config.oack_blksize
                                                        : config.oack_timeout) = Value(value);
                  }};
    row.state = TransferState::Abandoned; // the program's ERROR reached the transfer port
    row.log = Refusal(option, value);
    return row;
}

// Rows are added in order and one variable is reused, so a row that only renames the previous one
// keeps its blocks, fault, timeout and bounds.
std::vector<FaultCase> Cases() {
    std::vector<FaultCase> rows;
    auto add = [&rows](FaultCase row) { rows.push_back(std::move(row)); };

    // 8 * 4096 bytes fill eight blocks exactly, so a ninth, empty block is needed to end the
    // transfer.
    FaultCase row{"ExactMultipleOfTheBlockSize", "127.0.3.10", 8 * 4096, {}};
    row.blocks = 9; // the last one empty
    add(row);

    row = {"OackBlksize1024", "127.0.3.11", 100000,
           [](SimConfig& c) { c.oack_blksize = Value("1024"); }};
    // 100000 / 1024 gives 97 full blocks (99328 bytes) plus one of 672 bytes: 98 in all.
    row.blocks = 100000 / 1024 + 1;
    row.blockSize = 1024;
    add(row);

    row = {"OackTimeout1RetransmitsAfterASecond", "127.0.3.12", 20000, [](SimConfig& c) {
               QuickAndQuiet(c);
               c.drop_in = {Drop(kData, 3)};
           }};
    // 20000 bytes at 4096 per block: four full blocks (16384) and one of 3616.
    row.blocks = 5;
    row.timeout = 1;
    // Losing DATA 3 must cost at least about one retransmission wait of 1 s.
    row.minMs = 900;
    row.maxMs = 5000;
    add(row);

    row = {"OackWithoutOptionsKeeps4096And10", "127.0.3.13", 20000, [](SimConfig& c) {
               c.oack_blksize = Omit();
               c.oack_timeout = Omit();
           }};
    row.blocks = 5;
    add(row);

    row = {"Ack0InsteadOfOack", "127.0.3.14", 20000, [](SimConfig& c) { c.ack0 = true; }};
    row.blocks = 5;
    add(row);

    // Copies the previous row and runs two uploads, so the simulator must count two transfers.
    row.name = "Ack0InsteadOfOackOnASecondTransfer";
    row.address = "127.0.3.15";
    row.uploads = 2;
    add(row);

    // DATA 4 is dropped on its way into the router, so the router sees its block only once and
    // counts no retransmission.
    row = {"LostDataIsSentAgain", "127.0.3.16", 20000, [](SimConfig& c) {
               QuickAndQuiet(c);
               c.drop_in = {Drop(kData, 4)};
           }};
    row.blocks = 5;
    row.timeout = 1;
    row.minMs = 900;
    add(row);

    // Keeps the quick retransmission, the five blocks and the 900 ms lower bound of the row
    // before.
    row.name = "LostAckIsAnsweredBySendingTheBlockAgain";
    row.address = "127.0.3.17";
    row.fault = [](SimConfig& c) {
        QuickAndQuiet(c);
        c.drop_out = {Drop(kAck, 4)};
    };
    // The router did receive block 4 before its ACK was lost, so the re-sent block counts as one
    // retransmission.
    row.retransmissions = 1;
    add(row);

    // The router's own re-sent ACK of block n - 1 reaches the program before its timer for
    // block n expires: the timer must still send block n, three times over in one transfer.
    row = {"LostDataWhileTheRouterResendsItsLastAck", "127.0.3.18", 100000, [](SimConfig& c) {
               c.oack_timeout = Value("1");
               c.drop_in = {Drop(kData, 5), Drop(kData, 12), Drop(kData, 20)};
           }};
    // 100000 bytes at 4096: 24 full blocks (98304) and one of 1696, 25 in all.
    row.blocks = 25;
    row.timeout = 1;
    // Three lost blocks, each held up about a second: 3 * 900 ms at least.
    row.minMs = 2700;
    row.maxMs = 15000;
    add(row);

    // The router sends a second ACK of the previous block at blocks 2, 9 and 17, here after the
    // ACK itself.
    row = {"DuplicateAckOfThePreviousBlockAfterTheAck", "127.0.3.19", 100000, [](SimConfig& c) {
               c.dup_ack_at = {2, 9, 17};
               c.dup_ack_after = true;
           }};
    row.blocks = 25; // and no block sent again on a duplicate
    add(row);

    // Same duplicates sent ahead of the ACK; the copied row keeps 25 blocks and no retransmission.
    row.name = "DuplicateAckOfThePreviousBlockBeforeTheAck";
    row.address = "127.0.3.20";
    row.fault = [](SimConfig& c) { c.dup_ack_at = {2, 9, 17}; };
    add(row);

    // A router message at block 10 and a 1500 ms pause at block 11 give the test time to read the
    // log while the transfer is still running.
    row = {"RouterMessageMidTransferIsAppendedUnchanged", "127.0.3.21", 100000, [](SimConfig& c) {
               c.message_at = {10};
               c.delay_at = {{11, Millis(1500)}};
               c.resend = false; // or the re-sent ACK 11 would cut the pause short
           }};
    row.blocks = 25;
    row.log = "Writing flash ...\r\n";
    row.logMidway = row.log;
    add(row);

    // The router sends ERROR code 2 at block 10, so only nine blocks are stored and the transfer
    // ends refused.
    row = {"RouterError2EndsTheTransfer", "127.0.3.22", 100000, [](SimConfig& c) {
               c.error_at = 10;
               c.error_code = 2;
           }};
    row.state = TransferState::Refused;
    row.blocks = 9;
    row.log = "Access violation.\r\n";
    add(row);

    row = {"SecondOackStartsOverAtBlock1", "127.0.3.23", 20000,
           [](SimConfig& c) { c.oack_twice = true; }};
    row.blocks = 5;
    // Block 1 goes out once for each of the two OACKs.
    row.retransmissions = 1; // block 1, once for each OACK
    add(row);

    // 4108 is the largest block size the refusal text allows; 20000 bytes make four full blocks
    // and one of 3568.
    row = {"LargestBlockSize", "127.0.3.24", 20000,
           [](SimConfig& c) { c.oack_blksize = Value("4108"); }};
    row.blocks = 5;
    row.blockSize = 4108;
    add(row);

    row = {"LongestTimeout", "127.0.3.25", 20000,
           [](SimConfig& c) { c.oack_timeout = Value("255"); }};
    row.blocks = 5;
    row.timeout = 255;
    add(row);

    add(Refused("RefusedBlksize0", "127.0.3.30", "blksize", "0"));
    add(Refused("RefusedBlksizeNegative", "127.0.3.31", "blksize", "-1"));
    add(Refused("RefusedBlksizeAboveTheBuffer", "127.0.3.32", "blksize", "4109"));
    // At 26 bytes per block, 1720313 bytes need 66166 blocks, more than the limit, so blksize 26
    // is refused.
    add(Refused("RefusedBlksizeOf65535Blocks", "127.0.3.33", "blksize", "26", 1720313));
    add(Refused("RefusedTimeout0", "127.0.3.34", "timeout", "0"));
    add(Refused("RefusedTimeoutNegative", "127.0.3.35", "timeout", "-3"));
    add(Refused("RefusedTimeout256", "127.0.3.36", "timeout", "256"));
    return rows;
}

class UploadFault : public testing::TestWithParam<FaultCase> {};

// Applies the row's fault, starts the simulator, runs the upload from the dialog the row's number
// of times, then compares the simulator's summary with the row.
TEST_P(UploadFault, Transfer) {
    const FaultCase& c = GetParam();
    const Bytes& image = UseTestImage(c.imageSize);
    SimConfig config = RouterAt(c.address);
    if (c.fault)
        c.fault(config);
    qrv508sim::Simulator router(config);
    std::string error;
    ASSERT_TRUE(router.start(&error)) << error;

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // Each upload starts only after the previous one has returned the window to idle.
        for (int upload = 0; upload < c.uploads; ++upload) {
            BeginUpload(dlg, window, c.address);
            if (!c.logMidway.empty()) {
                ASSERT_TRUE(WaitFor([&] { return Log(window) == c.logMidway; }, 10000));
                EXPECT_EQ(StatesOf(window), kBusy);
                // The transfer is paused at the router, yet the retransmission timer must still be
                // running.
                EXPECT_NE(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u) << "retransmission off";
            }
            ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000))
                << "upload " << upload + 1 << ", log: " << Log(window);
            // Every upload, finished or failed, leaves the socket's timer stopped.
            EXPECT_EQ(dlg.m_uploadSocket.m_timer.m_nTimerId, 0u);
        }
        EXPECT_EQ(Log(window), c.log);
        EXPECT_EQ(dlg.m_uploadSocket.m_nTimeout, c.timeout);
    });

    // Waits for the simulator to finish recording the transfer before stopping it.
    ASSERT_TRUE(router.wait_for_transfer(Millis(10000)));
    router.stop();
    const qrv508sim::SimResult result = router.result();
    const qrv508sim::TransferSummary& transfer = result.transfer;
    EXPECT_EQ(result.transfers, static_cast<std::uint32_t>(c.uploads));
    EXPECT_EQ(transfer.state, c.state) << qrv508sim::to_string(transfer.state);
    EXPECT_EQ(transfer.blocks, c.blocks);
    EXPECT_EQ(transfer.retransmissions, c.retransmissions);
    // Any duplicate or unexpected packet at the router fails every row.
    EXPECT_EQ(transfer.duplicates + transfer.unexpected, 0u);
    if (c.state == TransferState::Complete) {
        EXPECT_EQ(transfer.block_size, c.blockSize);
        EXPECT_TRUE(router.image() == image) << "the image arrived changed";
    } else {
        // A transfer that did not complete may store less, but what it stored must be an unchanged
        // prefix of the image.
        const Bytes received = router.image();
        ASSERT_LE(received.size(), image.size());
        EXPECT_TRUE(std::equal(received.begin(), received.end(), image.begin()));
    }
    // For rows that do not complete, -1 leaves only the upper bound in force.
    EXPECT_GE(transfer.transfer_us, c.state == TransferState::Complete ? c.minMs * 1000LL : -1);
    EXPECT_LE(transfer.transfer_us, c.maxMs * 1000LL);
}

// Each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(Router, UploadFault, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
