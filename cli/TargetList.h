#pragma once
// The routers of an update run: the addresses of the command line, then those of the --targets
// list, each checked to be a router's address before any router is contacted.
#include "cli/CommandLine.h"

#include <string>
#include <vector>

// dwAddress in host byte order. Empty when it can be a router's address; otherwise why not
// ("multicast", ...). broadcasts: the host's own networks' broadcast addresses, host order.
std::string AddressProblem(DWORD dwAddress, const std::vector<DWORD>& broadcasts);

// The addresses in host byte order, in the order given, each once (a warning for a repeat).
// False, with the reason, for an address that is not a router's, a bad line of the list
// (named by its number), or a list that cannot be read.
bool CollectTargets(const CCommandLine& commandLine, std::vector<DWORD>& addresses,
                    std::vector<std::string>& warnings, std::string& strWhy);
