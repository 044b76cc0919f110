#pragma once
// A host on the far side of a veth pair: qrv508-sim --any in a network namespace of its own,
// so that the program reaches it only over the link, by broadcast. The process dies with the
// test (parent-death signal), and its namespace, with the link in it, dies with the process.
#include <sys/types.h>

#include <string>
#include <vector>

class PeerHost {
public:
    // link: the peer end of a pair made by AddLink; cidr: the host's address on it.
    PeerHost(std::string link, std::string cidr, std::vector<std::string> simOptions,
             bool wideBroadcast = false);
    ~PeerHost();
    PeerHost(const PeerHost&) = delete;
    PeerHost& operator=(const PeerHost&) = delete;

    // Starts the simulator, waits until it serves, then moves the link into its namespace
    // and configures it. False, with the reason, when any step fails.
    bool Start(std::string* why);
    // Stops the simulator and returns the JSON line it printed ("" when none).
    std::string Finish();

    std::string Address() const { return m_cidr.substr(0, m_cidr.find('/')); }

private:
    bool Serving() const;
    bool Alive();

    std::string m_link;
    std::string m_cidr;
    std::vector<std::string> m_options;
    bool m_wideBroadcast;
    pid_t m_pid = -1;
    int m_output = -1;
};

// A number field of the simulator's JSON line; -1 when absent.
long JsonNumber(const std::string& json, const std::string& name);
// A string field of the simulator's JSON line (no escapes expected); "" when absent.
std::string JsonText(const std::string& json, const std::string& name);
