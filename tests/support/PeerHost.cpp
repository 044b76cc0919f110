/*
 * Runs the simulator as a child under unshare --net, with its stdout on a pipe. Start polls /proc
 * until the child has its own namespace and is listening on UDP 69 and TCP 23, then moves the link
 * into that namespace and addresses it there. Finish stops the child and collects what it printed,
 * and the destructor kills whatever is still running. JsonNumber and JsonText pull fields out of
 * that text by plain string search.
 */
#include "tests/support/PeerHost.h"

#include "tests/support/OwnNetwork.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Matches a row whose local port is the given hex and whose remote end is all zeros, so a bound
// socket with no peer; 0045 is port 69 and 0017 is port 23.
bool Listed(const std::string& table, const char* localPortHex) {
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line))
        if (line.find(std::string(":") + localPortHex + " 00000000:0000") != std::string::npos)
            return true;
    return false;
}

} // namespace

PeerHost::PeerHost(std::string link, std::string cidr, std::vector<std::string> simOptions,
                   bool wideBroadcast)
    : m_link(std::move(link)), m_cidr(std::move(cidr)), m_options(std::move(simOptions)),
      m_wideBroadcast(wideBroadcast) {}

PeerHost::~PeerHost() {
    if (m_pid > 0) {
        // waitpid follows the kill so that the child is reaped.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0)
        close(m_output);
}

bool PeerHost::Start(std::string* why) {
    std::vector<std::string> words = {"unshare", "--net", "--", QRV508_SIM, "--any"};
    words.insert(words.end(), m_options.begin(), m_options.end());
    std::vector<char*> argv;
    // argv points into the strings of words, which must stay alive until execvp.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd program; dup2 gives the child a stdout
    // without that flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        *why = "pipe";
        return false;
    }
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Nothing of the peer may outlive the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would ever come, so the
        // child quits at once.
        if (getppid() != parent)
            _exit(126);
        dup2(pipeFds[1], STDOUT_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent drops its write end, so reading hits end of file once the child's copy is gone.
    close(pipeFds[1]);
    m_output = pipeFds[0];
    if (m_pid < 0) {
        *why = "fork";
        return false;
    }

    // Serving means exec'd past unshare into its own namespace with port 69 and port 23 bound.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!Serving()) {
        if (!Alive()) {
            *why = "qrv508-sim ended at start";
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *why = "qrv508-sim did not start serving within 10 s";
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }

    const std::string pid = std::to_string(m_pid);
    std::string commands = "ip link set " + m_link + " netns " + pid + " && nsenter -t " + pid +
                           " -n sh -c 'ip addr add " + m_cidr + " dev " + m_link +
                           " && ip link set " + m_link + " up";
    if (m_wideBroadcast)
        commands += " && " + WideBroadcastRoute(m_link, m_cidr);
    commands += "'";
    std::string output;
    if (!Shell(commands, &output)) {
        *why = commands + ": " + output;
        return false;
    }
    return true;
}

bool PeerHost::Serving() const {
    const std::string proc = "/proc/" + std::to_string(m_pid);
    struct stat ours {};
    struct stat theirs {};
    if (stat("/proc/thread-self/ns/net", &ours) != 0 ||
        stat((proc + "/ns/net").c_str(), &theirs) != 0 || ours.st_ino == theirs.st_ino)
        return false;
    return Listed(proc + "/net/udp", "0045") && Listed(proc + "/net/tcp", "0017");
}

bool PeerHost::Alive() {
    int status = 0;
    // Once the child is reaped, m_pid becomes -1, so later kills and waits are skipped.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

std::string PeerHost::Finish() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Alive() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        // The child is still running after 10 s of SIGTERM, so it is killed outright.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    std::string text;
    if (m_output >= 0) {
        char chunk[512];
        ssize_t n;
        while ((n = read(m_output, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<std::size_t>(n));
        close(m_output);
        m_output = -1;
    }
    return text;
}

long JsonNumber(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    const std::size_t at = json.find(key);
    if (at == std::string::npos)
        return -1;
    // strtol parses the digits right after the key and gives 0 when none follow.
    return std::strtol(json.c_str() + at + key.size(), nullptr, 10);
}

std::string JsonText(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t at = json.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + key.size();
    // The value ends at the next quote; with none, the count wraps and substr takes the rest of
    // the string.
    return json.substr(start, json.find('"', start) - start);
}
