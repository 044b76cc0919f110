#pragma once
// Search broadcasts to the subnets of every local address. A test that presses it runs only
// where no interface but loopback is up with an IPv4 address, as in the private network
// namespace that ./test provides, never on the machine's own interfaces.
bool OnlyLoopbackIsUp();
