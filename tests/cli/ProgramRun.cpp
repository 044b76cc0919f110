/*
 * Starts the built program and the router simulator as child processes for the command-line tests
 * and collects what they leave behind. RunProgram forks the program with a filtered environment,
 * its streams sent to numbered files in one shared temporary folder or to pseudo-terminals, then
 * polls until it exits or runs past its deadline. While it polls, it types lines into the input
 * terminal and sends a signal once the awaited text shows on standard error. SimProcess forks the
 * simulator and counts it as ready only once the kernel's socket tables list both of its ports.
 * Finish stops it and returns what it wrote to standard output.
 */
#include "ProgramRun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Copies this process's environment into a map, so each name appears once and the list comes out
// sorted. Entries without '=' are dropped.
std::vector<std::string> ChildEnvironment(const ProgramRun& run) {
    std::map<std::string, std::string> vars;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t eq = text.find('=');
        if (eq != std::string::npos)
            vars[text.substr(0, eq)] = text.substr(eq + 1);
    }
    // The defaults are applied before run.env, so a test can still put back any of these names or
    // override the platform.
    vars.erase("DISPLAY");
    vars.erase("WAYLAND_DISPLAY");
    vars.erase("MOVARAN_PASSWORD");
    vars["QT_QPA_PLATFORM"] = "xcb";
    for (const auto& [name, value] : run.env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> list;
    for (const auto& [name, value] : vars)
        list.push_back(name + "=" + value);
    return list;
}

// The pointers point into the strings of words, so words must outlive every use of the result. The
// trailing nullptr ends the list, as execve and execv need.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Whether a local socket on this address and port is listed in the table.
bool Listed(const std::string& table, const std::string& addressHex, const char* portHex) {
    // Each line of a /proc/net table holds "local address:port remote address:port". A remote part
    // of all zeros is a socket bound to no peer, such as a bound UDP socket or a listening TCP
    // one.
    std::ifstream in(table);
    std::string line;
    const std::string key = addressHex + ":" + portHex;
    while (std::getline(in, line))
        if (line.find(key + " 00000000:0000") != std::string::npos)
            return true;
    return false;
}

// Does not block: it is true only once the child has ended, and that call reaps it.
bool Exited(pid_t pid, int* status) {
    return waitpid(pid, status, WNOHANG) == pid;
}

// One folder per test process, removed when that process ends (not by the children it forks).
class TempFolder {
public:
    // mkdtemp replaces the XXXXXX in the buffer, so the pattern read back afterwards is the real
    // folder name.
    TempFolder() {
        char pattern[] = "/tmp/movaran-cli-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        m_path = pattern;
    }
    ~TempFolder() {
        // A child forked after the folder exists inherits this object, and only the process that
        // made the folder removes it.
        if (getpid() == m_owner) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    pid_t m_owner = getpid();
};

} // namespace

std::string TempPath(const std::string& name) {
    // Made on the first call, so every path in one test process shares a single folder.
    static const TempFolder folder;
    return folder.Path() + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

ProgramResult RunProgram(const ProgramRun& run) {
    // The counter numbers each run's files, so a later run in the same process never reads an
    // earlier run's output. The third run, for example, uses out3, err3 and in3.
    static int runs = 0;
    const std::string outPath = TempPath("out" + std::to_string(++runs));
    const std::string errPath = TempPath("err" + std::to_string(runs));
    const std::string inPath = TempPath("in" + std::to_string(runs));
    WriteFile(inPath, run.stdinText);

    std::vector<std::string> argWords = {MOVARAN_PROGRAM};
    argWords.insert(argWords.end(), run.args.begin(), run.args.end());
    std::vector<std::string> envWords = ChildEnvironment(run);
    std::vector<char*> argv = Pointers(argWords);
    std::vector<char*> envp = Pointers(envWords);

    int master = -1;
    int slave = -1;
    if (run.stdoutKind == Stdout::Terminal) {
        // A failure to open a terminal returns a default result, with exitCode -1 and no output.
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return {};
        // Raw, so that the terminal hands on the bytes exactly as the program wrote them.
        termios mode{};
        tcgetattr(slave, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave, TCSANOW, &mode);
    }

    int keyboard = -1;
    int keyboardSlave = -1;
    if (run.stdinTerminal && openpty(&keyboard, &keyboardSlave, nullptr, nullptr, nullptr) != 0)
        return {};

    // Taken before the fork, so the child can tell whether its parent ended before the death
    // signal was armed.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // If the test process dies, the kernel kills the child. The getppid check covers a parent
        // that was already gone before prctl ran.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        // The typing terminal is the controlling one, so that Ctrl+C typed there interrupts.
        if (keyboardSlave >= 0 && (setsid() < 0 || ioctl(keyboardSlave, TIOCSCTTY, 0) != 0))
            _exit(125);
        // Standard input is the typing terminal when there is one, and otherwise the file holding
        // stdinText. Standard output is the terminal's slave end, or the out file.
        const int in = keyboardSlave >= 0 ? keyboardSlave : open(inPath.c_str(), O_RDONLY);
        const int out =
            slave >= 0 ? slave : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // The child keeps no master end open, so only the test process holds those.
        if (master >= 0)
            close(master);
        if (keyboard >= 0)
            close(keyboard);
        // Each early exit status marks where the child stopped: 126 means the parent was gone, 125
        // the controlling terminal could not be set up, 124 inChild refused, and 127 execve
        // failed.
        if (run.inChild && !run.inChild())
            _exit(124);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (run.pid != nullptr)
        *run.pid = pid;
    // The parent drops its copies of the slave ends, so only the program holds them.
    if (slave >= 0)
        close(slave);
    if (keyboardSlave >= 0)
        close(keyboardSlave);
    if (keyboard >= 0)
        fcntl(keyboard, F_SETFL, fcntl(keyboard, F_GETFL) | O_NONBLOCK);
    std::size_t nextTyped = 0;
    std::size_t errSeen = 0;
    bool signalled = false;
    std::optional<std::chrono::steady_clock::time_point> signalDue;

    ProgramResult result;
    std::string terminalText;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run.timeoutSeconds);
    int status = 0;
    bool exited = false;
    // Each pass waits about 10 ms, either in poll on the output terminal or in a sleep, so typing,
    // signals and the deadline are checked at that pace.
    while (!exited) {
        if (master >= 0) {
            pollfd entry{master, POLLIN, 0};
            if (poll(&entry, 1, 10) > 0) {
                char chunk[512];
                const ssize_t n = read(master, chunk, sizeof chunk);
                if (n > 0)
                    terminalText.append(chunk, static_cast<std::size_t>(n));
            }
        } else {
            std::this_thread::sleep_for(10ms);
        }
        if (keyboard >= 0) {
            char chunk[512];
            const ssize_t n = read(keyboard, chunk, sizeof chunk);
            if (n > 0)
                result.echoed.append(chunk, static_cast<std::size_t>(n));
            if (nextTyped < run.typed.size()) {
                const std::string err = ReadFile(errPath);
                // The search starts past the previous match, so each line waits for its own
                // prompt. If "Password: " is found at offset 10, errSeen becomes 20, and the next
                // line needs its text to appear again after that.
                const std::size_t at = err.find(run.typed[nextTyped].after, errSeen);
                if (at != std::string::npos) {
                    errSeen = at + run.typed[nextTyped].after.size();
                    const std::string line = run.typed[nextTyped++].line + "\n";
                    if (write(keyboard, line.data(), line.size()) < 0)
                        break;
                }
            }
        }
        if (run.signalAt && !signalled) {
            // The delay counts from the first pass that sees the text, not from when the program
            // wrote it.
            if (!signalDue && ReadFile(errPath).find(run.signalAt->after) != std::string::npos)
                signalDue = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(run.signalAt->delayMs);
            if (signalDue && std::chrono::steady_clock::now() >= *signalDue) {
                kill(pid, run.signalAt->signal);
                signalled = true;
            }
        }
        exited = Exited(pid, &status);
        // On the deadline the child is killed and reaped, but exited stays false, so the result
        // reports exitCode -1 and signal 0.
        if (!exited && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
    if (master >= 0) {
        char chunk[512];
        ssize_t n;
        // Collects output still buffered in the terminal after the last poll.
        while ((n = read(master, chunk, sizeof chunk)) > 0)
            terminalText.append(chunk, static_cast<std::size_t>(n));
        close(master);
    }
    if (keyboard >= 0) {
        // The echo of the last keys may arrive after the last look in the loop.
        char chunk[512];
        ssize_t n;
        while ((n = read(keyboard, chunk, sizeof chunk)) > 0)
            result.echoed.append(chunk, static_cast<std::size_t>(n));
        termios mode{};
        // Reads the terminal modes through the master end once the program has ended, to see
        // whether the program left echo on.
        result.echoAtEnd = tcgetattr(keyboard, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
        close(keyboard);
    }
    result.signal = exited && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.exitCode = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // With a terminal, out holds the raw bytes the program drew there, escape sequences included.
    result.out = master >= 0 ? terminalText : ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

ProgramResult RunProgram(std::vector<std::string> args) {
    ProgramRun run;
    run.args = std::move(args);
    return RunProgram(run);
}

SimProcess::SimProcess(std::string address, std::vector<std::string> options)
    : m_address(std::move(address)), m_options(std::move(options)) {
    // The paths include the address, so simulators on different addresses in one process use
    // separate files.
    m_savePath = TempPath("image-" + m_address);
    m_outputPath = TempPath("sim-" + m_address + ".json");
}

SimProcess::~SimProcess() {
    // Covers a simulator that was started but never finished.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool SimProcess::Start(std::string* why) {
    std::vector<std::string> words = {QRV508_SIM, "--address", m_address, "--save", m_savePath};
    words.insert(words.end(), m_options.begin(), m_options.end());
    std::vector<char*> argv = Pointers(words);
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        // The simulator's standard output goes to a file that Finish reads back. Its standard
        // error stays that of the test.
        const int out = open(m_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Ready means both ports are bound, not merely that the process is running. If the simulator
    // ends first or misses the 10 s limit, why explains which it was.
    while (!Serving()) {
        int status = 0;
        if (Exited(m_pid, &status)) {
            m_pid = -1;
            *why = "qrv508-sim ended at start on " + m_address;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *why = "qrv508-sim did not serve on " + m_address + " within 10 s";
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool SimProcess::Serving() const {
    in_addr address{};
    inet_pton(AF_INET, m_address.c_str(), &address);
    char hex[9];
    // Prints the address's raw 32-bit value in the same form the kernel tables use. Port 69
    // appears in them as 0045 and port 23 as 0017.
    std::snprintf(hex, sizeof hex, "%08X", address.s_addr);
    return Listed("/proc/net/udp", hex, "0045") && Listed("/proc/net/tcp", hex, "0017");
}

std::string SimProcess::Finish() {
    if (m_pid > 0) {
        // SIGTERM first, so the simulator can write its JSON line. If it has not ended within 10
        // s, it is killed.
        kill(m_pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!Exited(m_pid, &status)) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        m_pid = -1;
    }
    // Read even when no simulator is running, so a second call returns the same text again.
    return ReadFile(m_outputPath);
}

std::vector<unsigned char> SimProcess::SavedImage() const {
    const std::string bytes = ReadFile(m_savePath);
    return {bytes.begin(), bytes.end()};
}
