// Search over a network: the window on this side of two veth links, qrv508-sim on the far
// side of each, reachable only by broadcast. This side holds 192.168.1.5/24 and 10.0.0.7/24,
// the hosts 192.168.1.1 and 10.0.0.1. The search window's ten seconds run on the test's clock
// (the status test keeps the real one).
#include "SearchWindow.h"
#include "WireCapture.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/PeerHost.h"

#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace movaran::test;

namespace {

const std::vector<std::uint8_t> kReadyAnswer = {0, 5, 0, 0, 'R', 'e', 'a', 'd', 'y', 0};

struct LinkSetup {
    const char* ours;
    const char* peerEnd;
    const char* ourCidr;
    const char* hostCidr;
};
const std::array<LinkSetup, 2> kLinks = {{{"lan0", "lan0p", "192.168.1.5/24", "192.168.1.1/24"},
                                          {"lan1", "lan1p", "10.0.0.7/24", "10.0.0.1/24"}}};

struct HostExpectation {
    std::vector<std::string> options;
    long probes;         // probes the host answered (or ignored)
    long readyPackets;   // "Ready" packets it received
    int answersArriving; // its datagrams that reach this side
    bool late = false;   // they come after the search window has closed
};

struct EndToEndCase {
    const char* name;
    // Routes for a.b.255.255 on both sides, so that each host receives both probes.
    bool wideBroadcast;
    std::array<HostExpectation, 2> hosts;
    const char* field;
    std::string log;
};

std::ostream& operator<<(std::ostream& out, const EndToEndCase& c) {
    return out << c.name;
}

const std::vector<std::string> kSilent = {"--probe-answer", "none"};
const std::vector<std::string> kRouterOptions = {"--probe-answer", "router"};

std::vector<std::string> Delayed(std::vector<std::string> options, int ms) {
    options.insert(options.end(), {"--probe-delay-ms", std::to_string(ms)});
    return options;
}

// Real time in which the test closes the window on its own clock, with room to spare.
constexpr int kAfterTheWindowMs = 2000;

const EndToEndCase kEndToEndCases[] = {
    {"RouterFound",
     false,
     {{{kRouterOptions, 1, 0, 1}, {kSilent, 1, 0, 0}}},
     "192.168.1.1",
     "192.168.1.1 have been found.\r\n"},
    {"SameRoutersSecondAnswerAddsNothing",
     true,
     {{{kRouterOptions, 2, 0, 2}, {kSilent, 2, 0, 0}}},
     "192.168.1.1",
     "192.168.1.1 have been found.\r\n"},
    {"LaterRouterAddsNothing",
     false,
     {{{kRouterOptions, 1, 0, 1}, {Delayed(kRouterOptions, 1000), 1, 0, 1}}},
     "192.168.1.1",
     "192.168.1.1 have been found.\r\n"},
    {"NoMatchingServerThenRouter",
     false,
     {{{Delayed(kRouterOptions, 1000), 1, 0, 1}, {{"--probe-answer", "error:1"}, 1, 0, 1}}},
     "192.168.1.1",
     "10.0.0.1 no matching.\r\n192.168.1.1 have been found.\r\n"},
    {"DataGetsReady",
     false,
     {{{Delayed(kRouterOptions, 1000), 1, 0, 1}, {{"--probe-answer", "data"}, 1, 1, 1}}},
     "192.168.1.1",
     "192.168.1.1 have been found.\r\n"},
    {"AckGetsReady",
     false,
     {{{Delayed(kRouterOptions, 1000), 1, 0, 1}, {{"--probe-answer", "ack"}, 1, 1, 1}}},
     "192.168.1.1",
     "192.168.1.1 have been found.\r\n"},
    {"OackGetsReady",
     false,
     {{{Delayed(kRouterOptions, 1000), 1, 0, 1}, {{"--probe-answer", "oack"}, 1, 1, 1}}},
     "192.168.1.1",
     "192.168.1.1 have been found.\r\n"},
    {"NothingAnswers", false, {{{kSilent, 1, 0, 0}, {kSilent, 1, 0, 0}}}, "0.0.0.0", ""},
    {"OnlyNoMatchingServers",
     false,
     {{{{"--probe-answer", "error:1"}, 1, 0, 1},
       {Delayed({"--probe-answer", "error:2"}, 1000), 1, 0, 1}}},
     "0.0.0.0",
     "192.168.1.1 no matching.\r\n10.0.0.1 no matching.\r\n"},
    {"RouterAfterTheWindowClosed",
     false,
     {{{Delayed(kRouterOptions, kAfterTheWindowMs), 1, 0, 1, true}, {kSilent, 1, 0, 0}}},
     "0.0.0.0",
     ""},
};

bool Expires(const EndToEndCase& c) {
    return std::string(c.field) == "0.0.0.0";
}

// Datagrams from the host's address that reached this side, and datagrams sent to it (other
// than the probes, which go to broadcast addresses).
int ArrivedFrom(const std::vector<WireDatagram>& seen, const std::string& host) {
    int count = 0;
    for (const WireDatagram& datagram : seen)
        count += !datagram.outgoing && datagram.from == host ? 1 : 0;
    return count;
}
std::vector<WireDatagram> SentTo(const std::vector<WireDatagram>& seen, const std::string& host) {
    std::vector<WireDatagram> sent;
    for (const WireDatagram& datagram : seen)
        if (datagram.outgoing && datagram.to == host)
            sent.push_back(datagram);
    return sent;
}

class SearchEndToEnd : public testing::TestWithParam<EndToEndCase> {};

TEST_P(SearchEndToEnd, ShowsTheFirstRouterOrNothing) {
    const EndToEndCase& c = GetParam();
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    std::vector<std::unique_ptr<PeerHost>> hosts;
    for (std::size_t i = 0; i < kLinks.size(); ++i) {
        const LinkSetup& link = kLinks[i];
        ASSERT_TRUE(AddLink(link.ours, link.peerEnd, link.ourCidr, c.wideBroadcast, &why)) << why;
        hosts.push_back(std::make_unique<PeerHost>(link.peerEnd, link.hostCidr, c.hosts[i].options,
                                                   c.wideBroadcast));
        ASSERT_TRUE(hosts.back()->Start(&why)) << why;
    }
    WireCapture capture;
    ASSERT_TRUE(capture.Open()) << "cannot capture in the test's namespace";
    const auto arrived = [&](bool late) {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            const int expected = late || !c.hosts[i].late ? c.hosts[i].answersArriving : 0;
            if (ArrivedFrom(capture.Seen(), hosts[i]->Address()) < expected)
                return false;
        }
        return true;
    };
    const auto allArrived = [&] { return arrived(true); };

    TestClock clock;
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        FillBeforeSearch(dlg, window);
        PressSearch(window);
        if (Expires(c)) {
            // What answers inside the window has come and been read before the window closes.
            ASSERT_TRUE(WaitFor([&] { return arrived(false); }, 15000));
            ASSERT_TRUE(WaitFor([&] { return NothingWaiting(dlg.m_discoverySocket); }, 5000));
            clock.Advance(9999);
            EXPECT_EQ(StatesOf(window), kBusy) << "the search window closed early";
            clock.Advance(1);
            for (std::size_t i = 0; i < hosts.size(); ++i) {
                if (c.hosts[i].late) {
                    ASSERT_EQ(ArrivedFrom(capture.Seen(), hosts[i]->Address()), 0)
                        << "the late answer came inside the window: the machine is too slow";
                }
            }
        }
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 30000))
            << "log: " << Log(window);
        if (Expires(c)) {
            EXPECT_EQ(clock.Now(), 10000u);
        }
        EXPECT_EQ(Field(window), c.field);
        EXPECT_EQ(Log(window), c.log);

        // Answers still on their way arrive, and are read and dropped.
        ASSERT_TRUE(WaitFor(allArrived, 15000)) << "a host's answer never reached this side";
        ASSERT_TRUE(WaitFor([&] { return NothingWaiting(dlg.m_discoverySocket); }, 5000));
        EXPECT_EQ(Field(window), c.field);
        EXPECT_EQ(Log(window), c.log);
        EXPECT_EQ(StatesOf(window), kIdle);
    });

    for (std::size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(hosts[i]->Address());
        const std::vector<WireDatagram> sent = SentTo(capture.Seen(), hosts[i]->Address());
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(c.hosts[i].readyPackets));
        for (const WireDatagram& ready : sent) {
            EXPECT_EQ(ready.payload, kReadyAnswer);
            EXPECT_EQ(ready.toPort, 69); // the port the answer came from
        }
        const std::string json = hosts[i]->Finish();
        EXPECT_EQ(JsonNumber(json, "probes"), c.hosts[i].probes) << json;
        EXPECT_EQ(JsonNumber(json, "ready_packets"), c.hosts[i].readyPackets) << json;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchEndToEnd, testing::ValuesIn(kEndToEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
