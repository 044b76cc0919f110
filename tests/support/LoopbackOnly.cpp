/*
 * Walks the interface address list and reports whether every up interface holding an IPv4 address
 * is a loopback one; failing to read the list counts as false.
 */
#include "tests/support/LoopbackOnly.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

bool OnlyLoopbackIsUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool onlyLoopback = true;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Entries without an address, or with a non-IPv4 address, are skipped, so a host with no
        // IPv4 up still passes.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0)
            onlyLoopback = false;
    }
    freeifaddrs(list);
    return onlyLoopback;
}
