#pragma once
// The host's own IPv4 addresses, and the host-name calls through which the system's code asks
// for them. The calls live in namespace winsock because <unistd.h> and <netdb.h> declare
// gethostname and gethostbyname with the resolver's meaning: the system's code writes
// winsock::gethostname and winsock::gethostbyname.
#include "platform/WinSock.h"

#include <string>
#include <vector>

// One IPv4 address of an interface that is up and not loopback.
struct CHostInterface {
    std::string strName;
    UINT nIndex = 0;
    in_addr address{};
    in_addr netmask{};
    // The directed broadcast address of its network (address | ~netmask), whatever broadcast
    // address was configured; 0 for a /31 or /32, which have none.
    in_addr broadcast{};
    // Whether the interface can broadcast at all (a tunnel or a point-to-point link cannot).
    bool bBroadcast = false;
    // Whether it has a link (a carrier): without one nothing it sends leaves the machine.
    bool bLink = false;
};

// The addresses of HostIPv4Addresses with what the system knows of their interfaces, in the
// same order; empty when there are none (no loopback stand-in).
std::vector<CHostInterface> HostInterfaces();

// Whether an interface of that name exists, up or not.
bool InterfaceExists(const std::string& strName);

// The IPv4 addresses of the interfaces that are up and not loopback, in interface order
// (then address order within an interface); 127.0.0.1 alone when there is no such address.
std::vector<in_addr> HostIPv4Addresses();

// The directed broadcast addresses of the host's IPv4 networks (every interface, up or down,
// loopback included; none for a /31 or /32), in network byte order.
std::vector<in_addr> HostBroadcastAddresses();

namespace winsock {

// The host's name into name (NUL-terminated). 0, or SOCKET_ERROR when it does not fit.
int gethostname(char* name, int namelen);

// For the host's own name (as gethostname gives it): an entry whose h_addr_list holds
// HostIPv4Addresses() in network byte order. Any other name: null with WSAHOST_NOT_FOUND.
// The entry stays valid until the next call.
hostent* gethostbyname(const char* name);

} // namespace winsock
