// How an open search takes each kind of answer, and that nothing is taken while none is open.
// The answers come from peers of the test's own on loopback, straight to the search's port.
#include "LoopbackPeer.h"
#include "tests/support/OwnNetwork.h"
#include "SearchWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace movaran::test;

namespace {

// An ERROR packet with code 0 and text Ready. The CodeZero case sends it, and it is also what the
// search sends back to a peer that answered with DATA, ACK or OACK, as readyCounts counts.
const Bytes kReady = {0, 5, 0, 0, 'R', 'e', 'a', 'd', 'y', 0};
// Code 0xFFFF is the one taken as a router; any other code, 0 included, logs no matching.
const Bytes kRouter = ErrorPacket(0xFFFF, "QRV508");

struct Arrival {
    int peer; // 127.0.5.(peer + 1)
    Bytes bytes;
};

struct AnswerCase {
    const char* name;
    std::vector<Arrival> arrivals;
    std::string log;
    const char* found;            // the address shown; null: the search is still open
    std::vector<int> readyCounts; // "Ready" packets each peer receives
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    return out << c.name;
}

// The RouterCodeInAnOversizedDatagram case expects this to be found despite its 1500 bytes.
Bytes Oversized() {
    Bytes bytes = kRouter;
    bytes.resize(1500, 'x');
    return bytes;
}

// One peer is started per readyCounts entry, so every arrival's peer index must be below
// readyCounts.size(). In the last case peer 0's error logs no matching, peer 1's router answer
// ends the search, and the later answers, including peer 0's DATA, get no Ready.
const AnswerCase kCases[] = {
    {"RouterCode", {{0, kRouter}}, "127.0.5.1 have been found.\r\n", "127.0.5.1", {0}},
    {"RouterCodeWithoutText",
     {{0, {0, 5, 0xFF, 0xFF}}},
     "127.0.5.1 have been found.\r\n",
     "127.0.5.1",
     {0}},
    {"RouterCodeInAnOversizedDatagram",
     {{0, Oversized()}},
     "127.0.5.1 have been found.\r\n",
     "127.0.5.1",
     {0}},
    {"OtherCode",
     {{0, ErrorPacket(1, "File not found")}},
     "127.0.5.1 no matching.\r\n",
     nullptr,
     {0}},
    {"CodeZero", {{0, kReady}}, "127.0.5.1 no matching.\r\n", nullptr, {0}},
    // The missing low byte of the code reads 0: 0xFF00, not the router's code.
    {"ErrorCutInsideItsCode", {{0, {0, 5, 0xFF}}}, "127.0.5.1 no matching.\r\n", nullptr, {0}},
    {"ErrorWithoutCode", {{0, {0, 5}}}, "127.0.5.1 no matching.\r\n", nullptr, {0}},
    {"Data", {{0, {0, 3, 0, 1, 'Q', 'R', 'V'}}}, "", nullptr, {1}},
    {"DataWithoutBlock", {{0, {0, 3}}}, "", nullptr, {1}},
    {"Ack", {{0, {0, 4, 0, 0}}}, "", nullptr, {1}},
    {"Oack",
     {{0, {0, 6, 'b', 'l', 'k', 's', 'i', 'z', 'e', 0, '5', '1', '2', 0}}},
     "",
     nullptr,
     {1}},
    {"ReadyToEachAsker", {{0, {0, 3, 0, 1}}, {1, {0, 4, 0, 0}}, {0, {0, 6}}}, "", nullptr, {2, 1}},
    {"ReadAndWriteRequests",
     {{0, {0,   1,   'T', 'R', 'O', 'U', 'T', 'E', 'R', '.',
           'B', 'I', 'N', 0,   'o', 'c', 't', 'e', 't', 0}},
      {0, {0, 2, 'x', 0, 'o', 'c', 't', 'e', 't', 0}}},
     "",
     nullptr,
     {0}},
    {"UnknownOpcodes",
     {{0, {0, 0, 0xFF, 0xFF}}, {0, {0, 7, 0xFF, 0xFF}}, {0, {0xFF, 0xFF}}},
     "",
     nullptr,
     {0}},
    // A lone 5 is the high byte of opcode 0x0500.
    {"DatagramsTooShortForAnOpcode", {{0, {}}, {0, {5}}, {0, {0}}}, "", nullptr, {0}},
    {"FirstRouterWinsAndEndsTheSearch",
     {{0, ErrorPacket(1, "File not found")},
      {1, kRouter},
      {2, kRouter},
      {1, kRouter},
      {0, {0, 3, 0, 1}}},
     "127.0.5.1 no matching.\r\n127.0.5.2 have been found.\r\n",
     "127.0.5.2",
     {0, 0, 0}},
};

class SearchAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(SearchAnswer, IsTakenAsItsKindWants) {
    const AnswerCase& c = GetParam();
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
    for (std::size_t i = 0; i < c.readyCounts.size(); ++i)
        peers.push_back(std::make_unique<LoopbackPeer>("127.0.5." + std::to_string(i + 1)));

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        FillBeforeSearch(dlg, window);
        PressSearch(window);
        // Answers go straight to the discovery socket's port, with no probe to answer.
        const std::uint16_t port = LocalPort(dlg.m_discoverySocket);
        for (const Arrival& arrival : c.arrivals)
            ASSERT_TRUE(peers[static_cast<std::size_t>(arrival.peer)]->SendTo(port, arrival.bytes));
        // Every arrival must be read before the window is checked, or the checks could race the
        // socket.
        ASSERT_TRUE(WaitFor([&] { return NothingWaiting(dlg.m_discoverySocket); }, 5000));

        EXPECT_EQ(Log(window), c.log);
        // With no router found, the field keeps kEarlierAddress from before the search and the
        // window stays busy.
        EXPECT_EQ(Field(window), c.found ? c.found : kEarlierAddress);
        EXPECT_EQ(StatesOf(window), c.found ? kIdle : kBusy);
        // A nonzero timer ID means the search window still runs; finding a router stops it.
        EXPECT_EQ(dlg.m_discoverySocket.m_timer.m_nTimerId != 0, c.found == nullptr);
        // Each peer must get exactly its count of Ready packets and nothing else.
        for (std::size_t i = 0; i < peers.size(); ++i)
            EXPECT_EQ(peers[i]->Received(),
                      std::vector<Bytes>(static_cast<std::size_t>(c.readyCounts[i]), kReady))
                << "to " << peers[i]->Address();
    });
}

// Each case is named after its param, e.g. Cases/SearchAnswer.IsTakenAsItsKindWants/RouterCode.
INSTANTIATE_TEST_SUITE_P(Cases, SearchAnswer, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers while no search is open are read and dropped: before the first search and after
// one has ended; a later search starts afresh.
TEST(SearchAnswer, NothingIsTakenWhileNoSearchIsOpen) {
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    LoopbackPeer first("127.0.5.1");
    LoopbackPeer second("127.0.5.2");

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        FillBeforeSearch(dlg, window);
        // The port is read before any search, so answers can reach the socket while it is idle.
        const std::uint16_t port = LocalPort(dlg.m_discoverySocket);
        const auto deliver = [&](const LoopbackPeer& peer, const Bytes& bytes) {
            ASSERT_TRUE(peer.SendTo(port, bytes));
            ASSERT_TRUE(WaitFor([&] { return NothingWaiting(dlg.m_discoverySocket); }, 5000));
        };

        // Before the first search, a router answer and a DATA are read but change nothing: the log
        // keeps its earlier line.
        deliver(first, kRouter);
        deliver(first, {0, 3, 0, 1});
        EXPECT_EQ(Log(window), "an earlier line\r\n");
        EXPECT_EQ(Field(window), kEarlierAddress);
        EXPECT_EQ(StatesOf(window), kIdle);

        // The first router answer ends this search at once.
        PressSearch(window);
        deliver(first, kRouter);
        EXPECT_EQ(Field(window), "127.0.5.1");
        EXPECT_EQ(StatesOf(window), kIdle);

        // Once ended, even another router's answer leaves log and field as they are.
        deliver(second, kRouter);
        deliver(second, ErrorPacket(2, "Access violation"));
        deliver(second, {0, 4, 0, 0});
        EXPECT_EQ(Log(window), "127.0.5.1 have been found.\r\n");
        EXPECT_EQ(Field(window), "127.0.5.1");

        // A new search starts with an empty log and takes the second peer.
        PressSearch(window);
        deliver(second, kRouter);
        EXPECT_EQ(Log(window), "127.0.5.2 have been found.\r\n");
        EXPECT_EQ(Field(window), "127.0.5.2");
        EXPECT_EQ(StatesOf(window), kIdle);
    });
    // Neither peer gets a Ready, since their DATA and ACK came while no search was open.
    EXPECT_TRUE(first.Received().empty());
    EXPECT_TRUE(second.Received().empty());
}

} // namespace
