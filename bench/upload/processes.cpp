/*
 * Starts and reaps the benchmark's child processes, and probes the machine around them. spawn
 * forks and execs a Command with a merged environment, an optional CPU placement and an optional
 * report pipe on descriptor 3. await blocks on a pidfd until the child exits or a limit passes,
 * reaps it with its resource usage and drains that pipe; stop sends SIGTERM before the same await.
 * Both leave pid and report_fd at -1, so a Child is waited for once.
 */
#include "processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

namespace upload_bench {

namespace {

cpu_set_t cpu_set(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus)
        CPU_SET(cpu, &set);
    return set;
}

} // namespace

std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

bool pin_this_thread(const std::vector<int>& cpus) {
    const cpu_set_t set = cpu_set(cpus);
    // An empty list returns false without calling sched_setaffinity; pid 0 names the calling
    // thread only.
    return !cpus.empty() && ::sched_setaffinity(0, sizeof set, &set) == 0;
}

Child spawn(const Command& command, bool report, const std::vector<int>& cpus) {
    // Everything the child needs is built before fork: the parent has threads, so the child
    // may only make system calls until exec.
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    if (report)
        env_text.emplace_back("MOVARAN_BENCH_REPORT_FD=3");
    // A setting replaces one of the same name before it: the process reads only the first.
    for (const std::string& setting : command.env) {
        // The name keeps its '=', so that "PATH=/x" removes "PATH=..." but not "PATHS=...".
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(env_text, [&](const std::string& e) { return e.starts_with(name); });
        env_text.push_back(setting);
    }
    // envp and argv point into env_text and command, which must stay alive until execvpe.
    std::vector<char*> envp;
    for (std::string& setting : env_text)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& arg : command.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const cpu_set_t placement = cpu_set(cpus);

    int pipe_fds[2] = {-1, -1};
    if (report && ::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {};
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        if (!cpus.empty() && ::sched_setaffinity(0, sizeof placement, &placement) != 0)
            ::_exit(126);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (report)
            ::dup2(pipe_fds[1], 3); // the copy stays open across exec
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (report) {
        ::close(pipe_fds[1]);
        child.report_fd = pipe_fds[0];
        // Fork failed: the read end is closed too, leaving nothing for await to read.
        if (child.pid < 0) {
            ::close(pipe_fds[0]);
            child.report_fd = -1;
        }
    }
    return child;
}

Ended await(Child& child, std::chrono::milliseconds limit) {
    Ended ended;
    if (child.pid <= 0)
        return ended;
    // Waited for without waking meanwhile: the benchmark's own process must not take CPU
    // from the run it times.
    int status = 0;
    // A pidfd becomes readable when the process exits, so poll sleeps until exit or the limit; if
    // pidfd_open fails, in_time stays false and the child is killed.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
    pollfd exit_seen{pidfd, POLLIN, 0};
    const bool in_time = pidfd >= 0 && ::poll(&exit_seen, 1, static_cast<int>(limit.count())) == 1;
    if (pidfd >= 0)
        ::close(pidfd);
    if (!in_time)
        ::kill(child.pid, SIGKILL);
    // wait4 reaps the child even after SIGKILL and fills the resource usage; a killed run never
    // counts as in time or exited zero.
    ended.in_time = ::wait4(child.pid, &status, 0, &ended.usage) == child.pid && in_time;
    ended.exited_zero = ended.in_time && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    child.pid = -1;
    if (child.report_fd >= 0) {
        char buffer[512];
        ssize_t n;
        // Blocks until every holder of the write end has closed it, so a descendant keeping
        // descriptor 3 keeps this read waiting.
        while ((n = ::read(child.report_fd, buffer, sizeof buffer)) > 0)
            ended.report.append(buffer, static_cast<std::size_t>(n));
        ::close(child.report_fd);
        child.report_fd = -1;
    }
    return ended;
}

void stop(Child& child) {
    if (child.pid <= 0)
        return;
    ::kill(child.pid, SIGTERM);
    await(child, std::chrono::seconds(5));
}

bool udp_bound(const char* address, unsigned port) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, address, &parsed) != 1)
        return false;
    // /proc/net/udp writes the address as the host's integer in hex.
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, " %08X:%04X ", parsed.s_addr, port);
    std::ifstream table("/proc/net/udp");
    std::string line;
    while (std::getline(table, line))
        if (line.find(wanted) != std::string::npos)
            return true;
    return false;
}

bool wait_bound(const char* address, unsigned port, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Rechecks every 5 ms; the table is read at least once even when limit is zero.
    while (!udp_bound(address, port)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// False when the interface list cannot be read; any up interface without the loopback flag also
// makes it false.
bool only_loopback() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool only = true;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next)
        if ((i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_LOOPBACK) == 0)
            only = false;
    ::freeifaddrs(list);
    return only;
}

std::int64_t monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

} // namespace upload_bench
