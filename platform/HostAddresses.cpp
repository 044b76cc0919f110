/*
 * Enumerates the host's IPv4 interfaces through getifaddrs, keeping addresses that are up and not
 * loopback, with their device name, index, mask and directed broadcast, sorted by interface index.
 * HostIPv4Addresses reduces that list to bare addresses with a loopback fallback. The winsock
 * gethostname and gethostbyname calls give that list to the system's code under the host's own
 * name. HostBroadcastAddresses walks getifaddrs separately and, unlike HostInterfaces, keeps
 * interfaces that are down or loopback. gethostbyname fills static storage that its next call
 * overwrites.
 */
#include "platform/HostAddresses.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <string>
#include <unistd.h>

std::vector<CHostInterface> HostInterfaces() {
    std::vector<CHostInterface> found;
    ifaddrs* list = nullptr;
    // On failure the result is empty, the same as when no interface qualifies.
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        CHostInterface host;
        // An address with a label ("eth0:1") belongs to the device before the colon.
        host.strName = entry->ifa_name;
        // For "eth0:1", find gives 4 and the name becomes "eth0"; without a colon, npos keeps the
        // whole name.
        host.strName = host.strName.substr(0, host.strName.find(':'));
        // if_nametoindex gives 0 for a name it does not know, which sorts such an entry first.
        host.nIndex = if_nametoindex(host.strName.c_str());
        sockaddr_in address{};
        // The address is copied out of the generic sockaddr rather than read through a cast
        // pointer.
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        host.address = address.sin_addr;
        if (entry->ifa_netmask != nullptr) {
            sockaddr_in mask{};
            std::memcpy(&mask, entry->ifa_netmask, sizeof mask);
            host.netmask = mask.sin_addr;
        }
        // The kernel broadcasts to the network's last address whatever `brd` was set to.
        const std::uint32_t hostBits = ~ntohl(host.netmask.s_addr);
        if (hostBits > 1)
            host.broadcast.s_addr = htonl(ntohl(host.address.s_addr) | hostBits);
        host.bBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
        host.bLink = (entry->ifa_flags & IFF_RUNNING) != 0;
        found.push_back(host);
    }
    freeifaddrs(list);
    // The kernel reports addresses by interface already; sorting keeps that promise even if a
    // later kernel reports them otherwise.
    std::stable_sort(
        found.begin(), found.end(),
        [](const CHostInterface& a, const CHostInterface& b) { return a.nIndex < b.nIndex; });
    return found;
}

bool InterfaceExists(const std::string& strName) {
    return if_nametoindex(strName.c_str()) != 0;
}

std::vector<in_addr> HostIPv4Addresses() {
    std::vector<in_addr> addresses;
    for (const CHostInterface& host : HostInterfaces())
        addresses.push_back(host.address);
    if (addresses.empty())
        addresses.push_back(in_addr{htonl(INADDR_LOOPBACK)});
    return addresses;
}

std::vector<in_addr> HostBroadcastAddresses() {
    std::vector<in_addr> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr ||
            entry->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in address{};
        sockaddr_in mask{};
        std::memcpy(&address, entry->ifa_addr, sizeof address);
        std::memcpy(&mask, entry->ifa_netmask, sizeof mask);
        const std::uint32_t hostBits = ~ntohl(mask.sin_addr.s_addr);
        // A /31 or /32 has no broadcast address: both of its addresses are hosts.
        if (hostBits <= 1)
            continue;
        in_addr broadcast{};
        broadcast.s_addr = htonl(ntohl(address.sin_addr.s_addr) | hostBits);
        found.push_back(broadcast);
    }
    freeifaddrs(list);
    return found;
}

namespace winsock {

int gethostname(char* name, int namelen) {
    // Checked first so that the copy below never writes through a null or empty buffer.
    if (name == nullptr || namelen <= 0) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // HOST_NAME_MAX + 1 leaves room for the terminator after the longest name.
    char full[HOST_NAME_MAX + 1] = {};
    if (::gethostname(full, sizeof full) != 0) {
        WSASetLastError(WSAErrorFromErrno(errno));
        return SOCKET_ERROR;
    }
    const std::size_t length = std::strlen(full);
    // A length equal to namelen also fails, because the terminator needs a byte too: namelen 5
    // fits names of up to 4 characters.
    if (length >= static_cast<std::size_t>(namelen)) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    std::memcpy(name, full, length + 1);
    return 0;
}

hostent* gethostbyname(const char* name) {
    char own[HOST_NAME_MAX + 1] = {};
    // Only the host's own name resolves, compared exactly and case-sensitively.
    if (name == nullptr || gethostname(own, sizeof own) != 0 || std::strcmp(name, own) != 0) {
        WSASetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }

    // These are static so that the returned pointers stay valid after return; each call rebuilds
    // them.
    static std::string s_name;
    static std::vector<in_addr> s_addresses;
    static std::vector<char*> s_addressList;
    static char* s_aliases[] = {nullptr};
    static hostent s_entry;

    s_name = own;
    s_addresses = HostIPv4Addresses();
    // h_addr_list points into s_addresses, so that vector must not change before the next call.
    // The list ends with a null pointer.
    s_addressList.clear();
    for (in_addr& address : s_addresses)
        s_addressList.push_back(reinterpret_cast<char*>(&address));
    s_addressList.push_back(nullptr);

    s_entry.h_name = s_name.data();
    s_entry.h_aliases = s_aliases;
    s_entry.h_addrtype = AF_INET;
    s_entry.h_length = sizeof(in_addr);
    s_entry.h_addr_list = s_addressList.data();
    return &s_entry;
}

} // namespace winsock
