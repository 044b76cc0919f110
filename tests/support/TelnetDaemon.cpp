/*
 * Runs a real telnet daemon in a child process on port 23 of one address, with a shell login
 * program written into a fresh temporary folder. Start writes that program, and for inetutils an
 * inetd configuration. It forks and execs the daemon with its output sent to a file in the folder,
 * then polls until the port is bound, the child ends or ten seconds pass. The login program stores
 * the user ID and password it read in the answers file, which Answers reads. The destructor kills
 * the daemon's process group and removes the folder.
 */
#include "tests/support/TelnetDaemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const char* const kInetd = "/usr/sbin/inetutils-inetd";
const char* const kTelnetd = "/usr/sbin/telnetd";
const char* const kBusybox = "/bin/busybox";

// A missing or unreadable file gives an empty string, since the stream iterators then meet at
// once.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Write(const std::string& path, const std::string& text, bool executable) {
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
        // The stream closes at the end of this block before chmod runs, so the file is complete
        // when it is made executable; a failed write returns false without chmod.
        if (!out)
            return false;
    }
    return !executable || chmod(path.c_str(), 0755) == 0;
}

// Something listens on the address's port 23: a socket of our own cannot take it.
bool PortTaken(const std::string& address) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(23);
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    // Only EADDRINUSE counts as taken: a bind that succeeds, or fails for any other reason,
    // reports the port as free.
    const bool taken =
        bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 && errno == EADDRINUSE;
    close(probe);
    return taken;
}

} // namespace

TelnetDaemon::TelnetDaemon(Kind kind, std::string address, bool echoPassword)
    : m_kind(kind), m_address(std::move(address)), m_echoPassword(echoPassword) {}

TelnetDaemon::~TelnetDaemon() {
    if (m_pid > 0) {
        // The daemon leads a process group of its own; the sessions it started follow their
        // connections, which are closed by now.
        kill(-m_pid, SIGKILL);
        // Reaps the daemon so that no zombie process is left.
        waitpid(m_pid, nullptr, 0);
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

bool TelnetDaemon::Installed(Kind kind, std::string* missing) {
    for (const char* program :
         kind == Kind::Inetutils ? std::vector{kInetd, kTelnetd} : std::vector{kBusybox})
        if (access(program, X_OK) != 0) {
            *missing = program;
            return false;
        }
    return true;
}

bool TelnetDaemon::Start(std::string* why) {
    // mkdtemp replaces the six X's in place, so the array must be writable and the folder's name
    // is read back from it.
    char pattern[] = "/tmp/movaran-telnetd-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        *why = "mkdtemp failed";
        return false;
    }
    m_folder = pattern;
    // LF alone: the terminal makes it CR LF, the router's line end.
    const std::string login = m_folder + "/login";
    // The answers are written under another name and then renamed, so Answers sees either no file
    // or both lines.
    const std::string program = "#!/bin/sh\n"
                                "printf '\\nQRV508 firmware loader\\n\\nUSER_ID: '\n"
                                "IFS= read -r user\n"
                                "stty " +
                                std::string(m_echoPassword ? "echo" : "-echo") +
                                "\n"
                                "printf '\\nPassword: '\n"
                                "IFS= read -r password\n"
                                "stty echo\n"
                                "printf '%s\\n%s\\n' \"$user\" \"$password\" > " +
                                m_folder +
                                "/answers.new\n"
                                "mv " +
                                m_folder + "/answers.new " + m_folder +
                                "/answers\n"
                                "printf '\\nWelcome.\\n\\nQRV508> '\n"
                                "read -r command\n";
    if (!Write(login, program, true)) {
        *why = "cannot write " + login;
        return false;
    }
    std::vector<std::string> words;
    if (m_kind == Kind::Inetutils) {
        const std::string config = m_folder + "/inetd.conf";
        // -h: no host information before the login program's own words.
        if (!Write(config,
                   m_address + ":telnet stream tcp nowait root " + kTelnetd + " telnetd -h -E " +
                       login + "\n",
                   false)) {
            *why = "cannot write " + config;
            return false;
        }
        words = {kInetd, "-d", "-p", m_folder + "/inetd.pid", config};
    } else {
        words = {kBusybox, "telnetd",        "-F", "-f", "/dev/null", "-l", login,
                 "-b",     m_address + ":23"};
    }
    // argv points into the strings held by words, so words must outlive execv; the list ends with
    // the null pointer execv requires.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string output = m_folder + "/output";

    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // A process group of its own lets the destructor's kill of -pid reach the daemon and every
        // session it starts; PR_SET_PDEATHSIG kills the child if the test process dies.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, the child is already orphaned and would
        // never get the signal, so it ends at once.
        if (getppid() != parent)
            _exit(127);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (m_pid < 0) {
        *why = "fork failed";
        return false;
    }
    // Also set from the parent, so the group exists before the destructor could signal it,
    // whichever process runs first.
    setpgid(m_pid, m_pid);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!PortTaken(m_address)) {
        int status = 0;
        // A child that ended before binding the port is reaped and m_pid cleared, so the
        // destructor sends it no signal.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            *why = words[0] + " ended (status " + std::to_string(status) + "): " + Output();
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *why = words[0] + " did not take port 23 of " + m_address + ": " + Output();
            return false;
        }
        // Polling every 20 ms gives about 500 tries before the ten-second deadline.
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string TelnetDaemon::Answers() const {
    return ReadAll(m_folder + "/answers");
}

std::string TelnetDaemon::Output() const {
    return ReadAll(m_folder + "/output");
}
