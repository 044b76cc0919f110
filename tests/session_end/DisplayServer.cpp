#include "DisplayServer.h"

#include "Child.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 20s;
constexpr const char* kWaylandSocket = "wayland-0";
// Far from the numbers desktops and the benchmarks take.
constexpr int kFirstDisplay = 390;
constexpr int kLastDisplay = 899;

std::string SocketPath(int number) {
    return "/tmp/.X11-unix/X" + std::to_string(number);
}

std::string LockPath(int number) {
    return "/tmp/.X" + std::to_string(number) + "-lock";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

DisplayServer::DisplayServer(DisplayKind kind) : m_kind(kind) {}

DisplayServer::~DisplayServer() {
    Kill();
    std::error_code ignored;
    if (!m_runtimeDir.empty())
        std::filesystem::remove_all(m_runtimeDir, ignored);
}

bool DisplayServer::Start(std::string* why) {
    char folder[] = "/tmp/movaran-display-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        *why = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    m_runtimeDir = folder;
    const std::string log = m_runtimeDir + "/server.log";
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;

    if (m_kind == DisplayKind::Wayland) {
        ChildSpec weston;
        weston.command = {"weston",
                          "--backend=headless-backend.so",
                          "--shell=kiosk-shell.so",
                          std::string("--socket=") + kWaylandSocket,
                          "--idle-time=0",
                          "--no-config"};
        weston.environment = {"XDG_RUNTIME_DIR=" + m_runtimeDir};
        weston.outputPath = log;
        m_pid = SpawnChild(weston);
        const std::string socket = m_runtimeDir + "/" + kWaylandSocket;
        while (!std::filesystem::exists(socket)) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                m_pid = -1;
            if (m_pid < 0 || std::chrono::steady_clock::now() > deadline) {
                Kill();
                *why = "weston did not start: " + ReadAll(log);
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    // A display number that no server holds, by the X servers' own lock: one that another
    // takes meanwhile makes this one end at once, and the next number is tried.
    for (int number = kFirstDisplay; number <= kLastDisplay; ++number) {
        const std::string socket = SocketPath(number);
        if (std::filesystem::exists(socket) || std::filesystem::exists(LockPath(number)))
            continue;
        ChildSpec xvfb;
        xvfb.command = {
            "Xvfb",       ":" + std::to_string(number), "-nolisten", "tcp", "-screen", "0",
            "1024x768x24"};
        xvfb.environment = {"XDG_RUNTIME_DIR=" + m_runtimeDir};
        xvfb.outputPath = log;
        m_pid = SpawnChild(xvfb);
        m_number = number;
        while (!std::filesystem::exists(socket)) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                m_number = -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Kill();
                *why = "Xvfb did not start: " + ReadAll(log);
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        // The server locks its number before it makes its socket: a socket whose lock names
        // another server is that server's.
        long owner = -1;
        std::ifstream(LockPath(number)) >> owner;
        if (m_pid > 0 && owner == m_pid)
            return true;
        Kill();
    }
    *why = "no free display number for Xvfb: " + ReadAll(log);
    return false;
}

std::vector<std::string> DisplayServer::ClientEnvironment() const {
    if (m_kind == DisplayKind::Wayland)
        return {"QT_QPA_PLATFORM=wayland", std::string("WAYLAND_DISPLAY=") + kWaylandSocket,
                "XDG_RUNTIME_DIR=" + m_runtimeDir};
    return {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + std::to_string(m_number),
            "XDG_RUNTIME_DIR=" + m_runtimeDir};
}

void DisplayServer::Kill() {
    if (m_pid <= 0)
        return;
    const pid_t server = m_pid;
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    m_pid = -1;
    RemoveLeftovers(server);
}

void DisplayServer::RemoveLeftovers(pid_t server) {
    // A killed X server leaves its lock and its socket (a compositor's are in its own folder).
    // Another server may take the number over as soon as it finds the lock stale: only a lock
    // that still names ours goes, and the socket before it.
    if (m_number < 0)
        return;
    const std::string lock = LockPath(m_number);
    long owner = -1;
    std::ifstream(lock) >> owner;
    if (owner == server) {
        std::error_code ignored;
        std::filesystem::remove(SocketPath(m_number), ignored);
        std::filesystem::remove(lock, ignored);
    }
    m_number = -1;
}
