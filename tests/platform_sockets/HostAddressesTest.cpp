#include "SocketTestSupport.h"

#include "platform/HostAddresses.h"

#include <gtest/gtest.h>

#include <net/if.h>

#include <string>
#include <vector>

namespace {

// The interfaces are veth pairs whose peer end stays down and without an address: this
// kernel has no dummy interfaces.
void Make(const std::string& command) {
    // A fatal assertion here leaves only this helper, not the calling test; the failure is still
    // recorded, with the command as its message.
    ASSERT_TRUE(Shell(command)) << command;
}

// inet_ntoa returns a shared static buffer, so each result is copied into its own string before
// the next call overwrites it.
std::vector<std::string> Dotted(const std::vector<in_addr>& addresses) {
    std::vector<std::string> dotted;
    for (const in_addr& address : addresses)
        dotted.emplace_back(inet_ntoa(address));
    return dotted;
}

// One row of a table-driven test: its commands run in order before the check, on top of those of
// all earlier rows.
struct Step {
    const char* what;
    std::vector<std::string> commands;
    std::vector<std::string> expected;
};

TEST(HostAddresses, UpNonLoopbackInterfacesInInterfaceOrderElseLoopback) {
    const PrivateNetwork network;
    if (!network.entered())
        GTEST_SKIP() << "no private network namespace can be made here";

    // Names and addresses sort the other way round from the interfaces' order.
    const std::vector<Step> steps = {
        {"nothing up", {}, {"127.0.0.1"}},
        {"loopback up", {"ip link set lo up"}, {"127.0.0.1"}},
        {"an interface that is down",
         {"ip link add zz0 type veth peer name zz0p", "ip addr add 192.168.1.5/24 dev zz0"},
         {"127.0.0.1"}},
        {"two interfaces up",
         {"ip link set zz0 up", "ip link add aa1 type veth peer name aa1p",
          "ip addr add 10.0.0.7/24 dev aa1", "ip link set aa1 up"},
         {"192.168.1.5", "10.0.0.7"}},
        {"a second address on the first interface, a third interface down",
         {"ip addr add 172.16.4.4/16 dev zz0", "ip link add mm2 type veth peer name mm2p",
          "ip addr add 10.9.9.9/8 dev mm2"},
         {"192.168.1.5", "172.16.4.4", "10.0.0.7"}},
    };
    // Rows build on each other: "two interfaces up" only sets zz0 up, which relies on the row
    // before having added zz0 with 192.168.1.5.
    for (const Step& step : steps) {
        // Names the current row in every failure reported below.
        SCOPED_TRACE(step.what);
        for (const std::string& command : step.commands)
            Make(command);
        EXPECT_EQ(Dotted(HostIPv4Addresses()), step.expected);
    }
}

TEST(HostAddresses, HostEntryOfTheOwnNameListsThemInNetworkOrder) {
    const PrivateNetwork network;
    if (!network.entered())
        GTEST_SKIP() << "no private network namespace can be made here";
    // Exactly one up, non-loopback interface with one address, so the host entry must list just
    // that address.
    Make("ip link add d0 type veth peer name d0p");
    Make("ip addr add 192.168.1.5/24 dev d0");
    Make("ip link set d0 up");

    char name[256];
    ASSERT_EQ(winsock::gethostname(name, sizeof name), 0);
    const hostent* entry = winsock::gethostbyname(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->h_addrtype, AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    ASSERT_NE(entry->h_addr_list[0], nullptr);
    // h_addr_list holds addresses in network byte order, so the four bytes read in order are the
    // dotted parts.
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{192, 168, 1, 5}));
    // The address list ends with a null pointer, so this checks that there is no second entry.
    EXPECT_EQ(entry->h_addr_list[1], nullptr);

    // Names under .invalid are reserved and never resolve, so the lookup must fail with the
    // not-found code.
    EXPECT_EQ(winsock::gethostbyname("not-this-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
    char tiny[1];
    // A one-byte buffer leaves no room for a name and its terminating null, so the call must
    // report an error.
    EXPECT_EQ(winsock::gethostname(tiny, sizeof tiny), SOCKET_ERROR);
}

// "name address broadcast link" for each of HostInterfaces(), "-" for no broadcast address.
std::vector<std::string> Described(const std::vector<CHostInterface>& interfaces) {
    std::vector<std::string> described;
    for (const CHostInterface& host : interfaces) {
        // The reported index must equal the kernel's index for the same name.
        EXPECT_EQ(host.nIndex, if_nametoindex(host.strName.c_str())) << host.strName;
        EXPECT_TRUE(host.bBroadcast) << host.strName; // veth pairs can broadcast
        std::string line = host.strName + " " + inet_ntoa(host.address) + " ";
        // A zero broadcast address prints as "-", as for the /31 below, which has no broadcast
        // address.
        line += host.broadcast.s_addr == 0 ? "-" : inet_ntoa(host.broadcast);
        described.push_back(line + (host.bLink ? " link" : " no-link"));
    }
    return described;
}

TEST(HostAddresses, InterfacesCarryTheirNetworksBroadcastAndWhetherTheyHaveALink) {
    const PrivateNetwork network;
    if (!network.entered())
        GTEST_SKIP() << "no private network namespace can be made here";

    // `ip addr add` without `brd` configures no broadcast address: the network's is worked out.
    const std::vector<Step> steps = {
        {"nothing up", {"ip link set lo up"}, {}},
        {"a /8 whose far end is down",
         {"ip link add zz0 type veth peer name zz0p", "ip addr add 10.0.0.7/8 dev zz0",
          "ip link set zz0 up"},
         {"zz0 10.0.0.7 10.255.255.255 no-link"}},
        {"its far end up", {"ip link set zz0p up"}, {"zz0 10.0.0.7 10.255.255.255 link"}},
        {"a labelled second address, a /30 and a /31",
         {"ip addr add 172.16.4.4/16 dev zz0 label zz0:1",
          "ip link add aa1 type veth peer name aa1p", "ip addr add 192.168.7.5/30 dev aa1",
          "ip addr add 10.1.1.0/31 dev aa1", "ip link set aa1p up", "ip link set aa1 up"},
         {"zz0 10.0.0.7 10.255.255.255 link", "zz0 172.16.4.4 172.16.255.255 link",
          "aa1 192.168.7.5 192.168.7.7 link", "aa1 10.1.1.0 - link"}},
    };
    // Rows add to each other as in the test above; loopback is set up first, and it never appears
    // in the lists.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const std::string& command : step.commands)
            Make(command);
        EXPECT_EQ(Described(HostInterfaces()), step.expected);
    }
}

} // namespace
