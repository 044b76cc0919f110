// What a search puts on the wire: the probe to every a.b.c.255, then to every a.b.255.255,
// in the order of the host's addresses.
#include "tests/support/OwnNetwork.h"
#include "SearchWindow.h"
#include "WireCapture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace movaran::test;

namespace {

const std::vector<std::uint8_t> kProbe = {0,   1,   'T', 'R', 'O', 'U', 'T', 'E', 'R', '.',
                                          'B', 'I', 'N', 0,   'o', 'c', 't', 'e', 't', 0};

// Destinations of outgoing datagrams are collected in capture order, and each must leave the
// discovery socket's port for port 69 with exactly the probe bytes; incoming datagrams are
// skipped.
std::vector<std::string> ProbeDestinations(const std::vector<WireDatagram>& seen,
                                           std::uint16_t sourcePort) {
    std::vector<std::string> to;
    for (const WireDatagram& datagram : seen) {
        if (!datagram.outgoing)
            continue;
        EXPECT_EQ(datagram.fromPort, sourcePort) << "to " << datagram.to;
        EXPECT_EQ(datagram.toPort, 69) << "to " << datagram.to;
        EXPECT_EQ(datagram.payload, kProbe) << "to " << datagram.to;
        to.push_back(datagram.to);
    }
    return to;
}

// A trace of every captured datagram, for failure messages.
std::string Describe(const std::vector<WireDatagram>& seen) {
    std::string text;
    for (const WireDatagram& datagram : seen)
        text += std::string(datagram.outgoing ? "out " : "in ") + datagram.from + ":" +
                std::to_string(datagram.fromPort) + " > " + datagram.to + ":" +
                std::to_string(datagram.toPort) + "\n";
    return text;
}

std::size_t Outgoing(const std::vector<WireDatagram>& seen) {
    std::size_t count = 0;
    for (const WireDatagram& datagram : seen)
        count += datagram.outgoing ? 1 : 0;
    return count;
}

TEST(SearchProbes, GoToEverySubnetBroadcastThenEveryWiderOneInAddressOrder) {
    std::string why;
    ASSERT_TRUE(EnterOwnNetwork(&why)) << why;
    // Interface order is creation order; the names sort the other way round on purpose.
    ASSERT_TRUE(AddLink("zb0", "zb0p", "192.168.1.5/24", true, &why)) << why;
    ASSERT_TRUE(AddLink("aa1", "aa1p", "10.0.0.7/24", true, &why)) << why;
    WireCapture capture;
    ASSERT_TRUE(capture.Open()) << "cannot capture in the test's namespace";

    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        FillBeforeSearch(dlg, window);
        PressSearch(window);
        // zb0 was created first, so 192.168.1.x leads at each level: both /24 broadcasts, then
        // both /16 ones.
        const std::vector<std::string> expected = {"192.168.1.255", "10.0.0.255", "192.168.255.255",
                                                   "10.0.255.255"};
        ASSERT_TRUE(WaitFor([&] { return Outgoing(capture.Seen()) >= 4; }, 5000))
            << Describe(capture.Seen());
        Pump(300); // long enough for a stray fifth datagram to show as well
        // Comparing the whole list catches a wrong order or a fifth probe too.
        EXPECT_EQ(ProbeDestinations(capture.Seen(), LocalPort(dlg.m_discoverySocket)), expected);
        EXPECT_EQ(Log(window), "");
        // Nothing answers, so the search stays open with an empty log.
        EXPECT_EQ(StatesOf(window), kBusy);
    });
}

} // namespace
