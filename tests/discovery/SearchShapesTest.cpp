// Search on the networks people have: a /24, a /16, a /8, a /30 point-to-point link, and two
// interfaces on one network with the router behind the second. The window on this side of veth
// links, qrv508-sim behind one of them, reachable only by broadcast. The probes the search has
// always sent go first and unchanged; what it adds reaches the router where they cannot.
#include "SearchWindow.h"
#include "WireCapture.h"
#include "tests/support/OwnNetwork.h"
#include "tests/support/PeerHost.h"
#include "tests/support/StatusTrace.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace movaran::test;

namespace {

const std::vector<std::uint8_t> kSearchProbe = {0,   1,   'T', 'R', 'O', 'U', 'T', 'E', 'R', '.',
                                                'B', 'I', 'N', 0,   'o', 'c', 't', 'e', 't', 0};

struct ShapeLink {
    const char* ours;
    const char* ourCidr;
};

struct ShapeCase {
    const char* name;
    std::vector<ShapeLink> links;
    std::size_t routerLink; // the link the router is behind
    const char* routerCidr;
    // Every probe that left, in order: "destination@interface" ("*": whichever the routes chose).
    std::vector<std::string> wire;
    long probesAtRouter; // -1: the routes decide
};

std::ostream& operator<<(std::ostream& out, const ShapeCase& c) {
    return out << c.name;
}

const ShapeCase kShapes[] = {
    {"Slash24", {{"lan0", "192.168.1.5/24"}}, 0, "192.168.1.1/24", {"192.168.1.255@lan0"}, 1},
    // a.b.c.255 is a host there, which nobody holds.
    {"Slash16", {{"lan0", "172.16.0.7/16"}}, 0, "172.16.200.1/16", {"172.16.255.255@lan0"}, 1},
    // Both original probes go to hosts' addresses.
    {"Slash8",
     {{"lan0", "10.0.0.7/8"}},
     0,
     "10.20.30.1/8",
     {"10.255.255.255@lan0", "255.255.255.255@lan0"},
     2},
    // Neither original probe has a route.
    {"Slash30",
     {{"lan0", "192.168.7.5/30"}},
     0,
     "192.168.7.6/30",
     {"192.168.7.7@lan0", "255.255.255.255@lan0"},
     2},
    // The network's broadcast route is the first interface's: the originals leave by it alone.
    {"TwoInterfacesOnOneNetwork",
     {{"lan0", "192.168.1.5/24"}, {"lan1", "192.168.1.6/24"}},
     1,
     "192.168.1.1/24",
     {"192.168.1.255@*", "192.168.1.255@*", "255.255.255.255@lan0", "255.255.255.255@lan1"},
     -1},
};

std::vector<std::string> ProbesOnTheWire(const std::vector<WireDatagram>& seen,
                                         std::uint16_t sourcePort) {
    std::vector<std::string> probes;
    for (const WireDatagram& datagram : seen) {
        if (!datagram.outgoing)
            continue;
        EXPECT_EQ(datagram.fromPort, sourcePort) << "to " << datagram.to;
        EXPECT_EQ(datagram.toPort, 69) << "to " << datagram.to;
        EXPECT_EQ(datagram.payload, kSearchProbe) << "to " << datagram.to;
        probes.push_back(datagram.to + "@" + datagram.device);
    }
    return probes;
}

bool MatchesShape(const std::vector<std::string>& seen, const std::vector<std::string>& expected) {
    if (seen.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const std::string& want = expected[i];
        if (want.ends_with("@*") ? !seen[i].starts_with(want.substr(0, want.size() - 1))
                                 : seen[i] != want)
            return false;
    }
    return true;
}

std::string JoinedProbes(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += item + " ";
    return text;
}

class SearchShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(SearchShapes, FindTheRouter) {
    const ShapeCase& c = GetParam();
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    for (const ShapeLink& link : c.links)
        ASSERT_TRUE(AddLink(link.ours, std::string(link.ours) + "p", link.ourCidr, false, &why))
            << why;
    PeerHost router(std::string(c.links[c.routerLink].ours) + "p", c.routerCidr,
                    {"--probe-answer", "router"});
    ASSERT_TRUE(router.Start(&why)) << why;
    WireCapture capture;
    ASSERT_TRUE(capture.Open()) << "cannot capture in the test's namespace";

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        StatusTrace trace(window);
        FillBeforeSearch(dlg, window);
        PressSearch(window);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 15000))
            << "log: " << Log(window);
        EXPECT_EQ(Field(window), router.Address());
        EXPECT_EQ(Log(window), router.Address() + " have been found.\r\n");
        EXPECT_EQ(trace.Last().text, "Router found at " + router.Address() + ".");
        Pump(300); // long enough for a stray probe to show as well
        const std::vector<std::string> probes =
            ProbesOnTheWire(capture.Seen(), LocalPort(dlg.m_discoverySocket));
        EXPECT_TRUE(MatchesShape(probes, c.wire)) << JoinedProbes(probes);
    });
    const std::string json = router.Finish();
    if (c.probesAtRouter >= 0) {
        EXPECT_EQ(JsonNumber(json, "probes"), c.probesAtRouter) << json;
    } else {
        EXPECT_GE(JsonNumber(json, "probes"), 1) << json;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchShapes, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The cable pulled: the interface keeps its address, and what it sends goes nowhere. The
// status line says so instead of blaming the router; the log and the field are as always.
TEST(SearchWithoutALink, SaysNoProbeCouldLeave) {
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    ASSERT_TRUE(AddLink("lan0", "lan0p", "192.168.1.5/24", false, &why)) << why;
    ASSERT_TRUE(Shell("ip link set lan0p down"));

    TestClock clock;
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        FillBeforeSearch(dlg, window);
        PressSearch(window);
        clock.Advance(10000);
        ASSERT_TRUE(WaitFor([&] { return StatesOf(window) == kIdle; }, 5000));
        EXPECT_EQ(StatusOf(window).text, "No probe could leave this machine: no network "
                                         "interface has a link (is the cable plugged in?).");
        EXPECT_TRUE(StatusOf(window).warning);
        EXPECT_EQ(Field(window), "0.0.0.0");
        EXPECT_EQ(Log(window), "");
    });
}

} // namespace
