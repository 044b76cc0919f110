/*
 * Guards a search test and builds its private network. EnterOwnNetwork refuses to go on in the
 * machine's initial network namespace, then unshares a fresh one and brings loopback up. AddLink
 * and WideBroadcastRoute compose ip commands, which Shell runs through popen; links are made in
 * the new namespace only when these commands run after EnterOwnNetwork.
 */
#include "tests/support/OwnNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// The two files name the same namespace when their device and inode match; on a failed stat it
// returns false and leaves *same unset.
bool SameNamespace(const char* a, const char* b, bool* same) {
    struct stat sa {};
    struct stat sb {};
    if (stat(a, &sa) != 0 || stat(b, &sb) != 0)
        return false;
    *same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return true;
}

// The machine's own namespace has its real interfaces; the test namespace has loopback alone.
bool OnlyLoopback() {
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr)
        return false;
    bool onlyLoopback = true;
    // The list ends at an entry whose index is 0, and any name other than lo clears the result.
    for (const struct if_nameindex* name = names; name->if_index != 0; ++name)
        onlyLoopback = onlyLoopback && std::string(name->if_name) == "lo";
    if_freenameindex(names);
    return onlyLoopback;
}

std::string AddressOf(const std::string& cidr) {
    return cidr.substr(0, cidr.find('/'));
}

} // namespace

bool EnterOwnNetwork(std::string* why) {
    bool same = true;
    // init's namespace may be unreadable, even to root in a container: then the interfaces
    // tell, for the machine's own namespace has more than loopback.
    const bool known = SameNamespace("/proc/self/ns/net", "/proc/1/ns/net", &same);
    // Refuses when the namespace matches init's, or when that cannot be told and some interface
    // other than lo exists.
    if ((known && same) || (!known && !OnlyLoopback())) {
        *why = "this test runs in the machine's own network namespace; run it as "
               "`unshare --net scripts/in-test-namespace ctest ...`";
        return false;
    }
    struct stat before {};
    // The inode recorded before unshare lets the next check prove that a new namespace was
    // actually entered.
    if (stat("/proc/thread-self/ns/net", &before) != 0 || unshare(CLONE_NEWNET) != 0) {
        *why = "cannot make a network namespace for the test (needs root in the test namespace)";
        return false;
    }
    struct stat after {};
    if (stat("/proc/thread-self/ns/net", &after) != 0 || after.st_ino == before.st_ino) {
        *why = "the test's network namespace did not change";
        return false;
    }
    if (!Shell("ip link set lo up")) {
        *why = "cannot bring loopback up in the test's network namespace";
        return false;
    }
    return true;
}

bool Shell(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::array<char, 512> chunk;
    std::string text;
    while (std::size_t n = fread(chunk.data(), 1, chunk.size(), pipe))
        text.append(chunk.data(), n);
    // pclose yields the wait status, which is 0 only for a normal exit with code 0.
    const int status = pclose(pipe);
    if (output != nullptr)
        *output = text;
    return status == 0;
}

std::string WideBroadcastRoute(const std::string& device, const std::string& cidr) {
    const std::string address = AddressOf(cidr);
    const std::size_t second = address.find('.', address.find('.') + 1);
    return "ip route add broadcast " + address.substr(0, second) + ".255.255 dev " + device +
           " table local scope link src " + address;
}

bool AddLink(const std::string& name, const std::string& peer, const std::string& cidr,
             bool wideBroadcast, std::string* why) {
    // Because the steps are chained with &&, the first failing step stops the rest, and the
    // shell's output becomes the reason.
    std::string commands = "ip link add " + name + " type veth peer name " + peer +
                           " && ip addr add " + cidr + " dev " + name + " && ip link set " + name +
                           " up && ip link set " + peer + " up";
    if (wideBroadcast)
        commands += " && " + WideBroadcastRoute(name, cidr);
    std::string output;
    if (!Shell(commands, &output)) {
        *why = commands + ": " + output;
        return false;
    }
    return true;
}
