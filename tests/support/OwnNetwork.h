#pragma once
// The network a search test runs in. A search broadcasts to the subnets of every local
// address, so each test first proves it is not in the machine's own network namespace and
// then leaves the shared test namespace for a fresh one of its own: what it builds there (veth
// pairs, addresses, routes) is seen by no other test and vanishes with the process.
#include <string>

// Enters a fresh network namespace with loopback up. False, with the reason, when the process
// is in the machine's initial namespace or no namespace can be made: the test must then fail.
bool EnterOwnNetwork(std::string* why);

// Runs a command through the shell; whether it exited with 0. Its output goes into output
// (when given), stdout and stderr together.
bool Shell(const std::string& command, std::string* output = nullptr);

// A veth pair: `name` here, up, holding `cidr` (a.b.c.d/24); its peer end `peer` stays here,
// up and without an address, until a PeerHost takes it. With wideBroadcast, a.b.255.255 gets a
// broadcast route on `name`: without one a host on a /24 has no way to send there.
bool AddLink(const std::string& name, const std::string& peer, const std::string& cidr,
             bool wideBroadcast, std::string* why);

// The command that adds the broadcast route for a.b.255.255 of cidr on the device.
std::string WideBroadcastRoute(const std::string& device, const std::string& cidr);
