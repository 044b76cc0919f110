// bench/upload: the firmware image over loopback from the program and from its peers, into the
// simulated router and into tftpd-hpa. Every client and every server is a process of its own,
// each client a fresh process per run; the clients' runs are interleaved, a round of each
// client at a time; every client and every server runs on one and the same CPU; every run is
// timed by one clock on the wire, from the write request's arrival to the last ACK's arrival.
#include "Clients.h"
#include "processes.h"
#include "wire_clock.h"

#include "platform/EventDispatcher.h"
#include "res/FirmwareImage.h"
#include "tests/support/EmbeddedImage.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ub = upload_bench;
using namespace std::chrono_literals;

namespace {

const char* const kSimAddress = "127.0.3.210";
const char* const kTftpdAddress = "127.0.3.211";
const char* const kFloorAddress = "127.0.3.212";
const char* const kCountingAddress = "127.0.3.213";

struct Client {
    std::string name;
    std::function<ub::Command(const char* address)> command;
    bool is_program = false;
};

struct Server {
    std::string name;
    const char* address;
    std::function<void()> before_run = [] {};
    std::function<std::string()> after_run = [] { return std::string(); };
};

struct Figures {
    std::map<int, double> ms_by_round;
    std::vector<double> ms;
    std::vector<double> cpu_us;
    // Parts of the span, in ms (see WireRun)
    std::vector<double> to_oack_ms, to_cpu_from_ms, steady_ms, to_end_ms;
    std::vector<std::string> faults;
};

struct Options {
    int runs = 15;
    bool only_allocations = false;
    std::string raw; // a file for every run's figures
    // Further builds or settings of the program, run beside it as LABEL[@PATH][:NAME=VALUE]:
    // another build of the program, an environment variable for it, or both.
    std::vector<std::string> variants;
    // Where the clients and servers run: "same" (one CPU for both), "apart" (a CPU each) or
    // "free" (wherever the scheduler puts them).
    std::string placement = "same";
    // The program also as an operator runs it: on a real X server, Update pressed, the login's
    // prompts answered, the write request sent when the router's ">" arrives.
    bool operator_runs = false;
};

// A client and a server in lock-step on two CPUs wake each other across CPUs for every packet,
// which on a virtual machine costs several times what the transfer itself costs; on one CPU
// it costs a context switch. Left to the scheduler, which of the two a run gets depends on
// where a server's process or a forked child happened to land, not on the client: so every
// client and every server runs where the placement says, the same for all of them.
struct Placement {
    std::vector<int> clients;
    std::vector<int> servers;
    std::vector<int> all; // the windows, and this process where it is not pinned
    std::string description;
};
Placement g_placement;

std::string cpu_list(const std::vector<int>& cpus) {
    std::string text;
    for (const int cpu : cpus) {
        if (!text.empty())
            text += ',';
        text += std::to_string(cpu);
    }
    return text;
}

// Pins this process (before it starts any thread) where the placement leaves room for it.
bool place(const std::string& mode) {
    Placement& p = g_placement;
    p.all = ub::allowed_cpus();
    if (p.all.empty())
        return false;
    const int last = p.all.back();
    std::vector<int> rest(p.all.begin(), p.all.end() - 1);
    if (mode == "same") {
        p.clients = p.servers = {last};
        if (!rest.empty() && !ub::pin_this_thread(rest))
            return false;
        p.description = "every client and every server on CPU " + std::to_string(last) +
                        (rest.empty() ? std::string(" with the benchmark")
                                      : ", the benchmark on CPU " + cpu_list(rest));
        return true;
    }
    if (mode == "apart" && !rest.empty()) {
        p.servers = {last};
        p.clients = {rest.back()};
        p.description = "every client on CPU " + std::to_string(rest.back()) +
                        ", every server on CPU " + std::to_string(last) +
                        ", the benchmark on CPU " + cpu_list(p.all);
        return true;
    }
    if (mode == "free") {
        p.description = "clients and servers wherever the scheduler puts them, on CPU " +
                        cpu_list(p.all) + " (runs differ by where they land)";
        return true;
    }
    return false;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string write_image_file() {
    char path[] = "/tmp/movaran-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    ::close(fd);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(g_pFirmwareImage), g_nFirmwareSize);
    return out ? path : std::string();
}

bool same_as_image(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    return bytes.size() == g_nFirmwareSize &&
           std::memcmp(bytes.data(), g_pFirmwareImage, bytes.size()) == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0)
        return -1;
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// One run of one client against one server, timed on the wire.
// Every kept run, one line each, when --raw names a file.
std::FILE* g_raw = nullptr;

// Idle and total time of all CPUs so far, in clock ticks.
std::pair<long long, long long> cpu_ticks() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    long long value = 0, idle = 0, total = 0;
    in >> cpu;
    for (int field = 0; field < 10 && in >> value; ++field) {
        total += value;
        if (field == 3 || field == 4) // idle, iowait
            idle += value;
    }
    return {idle, total};
}

// Other work on the machine slows whatever runs beside it. Each run waits, up to half a second,
// for a tenth of a second in which at least one CPU's worth of time went idle; the runs that
// had to start without one are counted. The wait comes before the run and is the same for
// every client, so it selects no outcome.
int g_busy_starts = 0;
void wait_for_quiet() {
    const long cpus = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    const auto give_up = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < give_up) {
        const auto [idle_before, total_before] = cpu_ticks();
        std::this_thread::sleep_for(100ms);
        const auto [idle_after, total_after] = cpu_ticks();
        const long long total = total_after - total_before;
        if (total > 0 && (idle_after - idle_before) * cpus >= total)
            return;
    }
    ++g_busy_starts;
}

void run_once(ub::WireClock& clock, const Server& server, const Client& client, Figures& into,
              int round) {
    const bool keep = round > 0;
    wait_for_quiet();
    server.before_run();
    clock.begin_run();
    ub::Child child =
        ub::spawn(client.command(server.address), client.is_program, g_placement.clients);
    clock.set_client(child.pid);
    const ub::Ended ended = ub::await(child, 60s);
    ub::WireRun run = clock.end_run(ended.in_time ? 200ms : 0ms);
    if (run.fault.empty() && !ended.exited_zero)
        run.fault = ended.in_time ? "the client failed" : "the client did not finish in time";
    if (run.fault.empty() && client.is_program &&
        ended.report.find("uploaded") == std::string::npos)
        run.fault = "the window did not come back";
    if (run.fault.empty())
        run.fault = server.after_run();
    if (!keep)
        return;
    if (!run.fault.empty()) {
        into.faults.push_back(run.fault);
        return;
    }
    into.ms.push_back(static_cast<double>(run.span_ns) / 1e6);
    into.ms_by_round[round] = into.ms.back();
    if (run.cpu_ns_per_block >= 0)
        into.cpu_us.push_back(run.cpu_ns_per_block / 1e3);
    const auto part = [](std::vector<double>& to, std::int64_t ns) {
        if (ns >= 0)
            to.push_back(static_cast<double>(ns) / 1e6);
    };
    part(into.to_oack_ms, run.to_oack_ns);
    part(into.to_cpu_from_ms, run.to_cpu_from_ns);
    part(into.steady_ms, run.steady_ns);
    part(into.to_end_ms, run.to_end_ns);
    if (g_raw != nullptr) {
        // A part never seen (no OACK) reads -1, as a CPU figure never sampled does.
        const auto ms = [](std::int64_t ns) {
            return ns < 0 ? -1.0 : static_cast<double>(ns) / 1e6;
        };
        std::fprintf(g_raw, "%d\t%s\t%s\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\n", round,
                     server.name.c_str(), client.name.c_str(), into.ms.back(),
                     run.cpu_ns_per_block < 0 ? -1.0 : run.cpu_ns_per_block / 1e3,
                     ms(run.to_oack_ns), ms(run.to_cpu_from_ns), ms(run.steady_ns),
                     ms(run.to_end_ns));
    }
}

// The median over rounds of the program's time over the best client's in the same round:
// paired within a round, it leaves out drift of the machine that is slower than a round.
double median_round_ratio(const Figures& program, const Figures& curl, const Figures& atftp) {
    std::vector<double> ratios;
    for (const auto& [round, ms] : program.ms_by_round) {
        double best = -1;
        for (const Figures* peer : {&curl, &atftp})
            if (auto found = peer->ms_by_round.find(round); found != peer->ms_by_round.end())
                best = best < 0 ? found->second : std::min(best, found->second);
        if (best > 0)
            ratios.push_back(ms / best);
    }
    return median(ratios);
}

// The medians of the span's parts; "-" where a part was never seen (no OACK).
void print_parts(const std::string& name, const Figures& f) {
    if (f.ms.empty())
        return;
    std::printf("  %-22s", name.c_str());
    for (const std::vector<double>* part :
         {&f.to_oack_ms, &f.to_cpu_from_ms, &f.steady_ms, &f.to_end_ms}) {
        if (part->empty())
            std::printf("  %8s", "-");
        else
            std::printf("  %8.3f", median(*part));
    }
    std::printf("\n");
}

void print_row(const std::string& name, const Figures& f) {
    if (f.ms.empty()) {
        std::printf("  %-22s did not run%s%s\n", name.c_str(), f.faults.empty() ? "" : ": ",
                    f.faults.empty() ? "" : f.faults.front().c_str());
        return;
    }
    const auto [low, high] = std::minmax_element(f.ms.begin(), f.ms.end());
    std::printf("  %-22s %6.2f ms (%5.2f .. %6.2f)", name.c_str(), median(f.ms), *low, *high);
    if (!f.cpu_us.empty()) {
        const auto [cpu_low, cpu_high] = std::minmax_element(f.cpu_us.begin(), f.cpu_us.end());
        std::printf("   %5.2f us (%5.2f .. %5.2f)", median(f.cpu_us), *cpu_low, *cpu_high);
    }
    if (!f.faults.empty())
        std::printf("   %zu runs failed: %s", f.faults.size(), f.faults.front().c_str());
    std::printf("\n");
}

struct Window {
    std::string size;
    std::vector<double> show_ms;
    std::vector<double> peak_mb;
    // The CPU the process used up to its first frame, all threads: on a loaded machine it waits
    // less for other work than the time to show does.
    std::vector<double> cpu_ms;
    int failed = 0;
};

void show_once(const ub::Command& command, Window& into, bool keep) {
    wait_for_quiet();
    const std::int64_t started = ub::monotonic_ns();
    ub::Child child = ub::spawn(command, true, g_placement.all);
    const ub::Ended ended = ub::await(child, 30s);
    const std::size_t at = ended.report.find("shown ");
    if (!keep)
        return;
    if (!ended.exited_zero || at == std::string::npos) {
        ++into.failed;
        return;
    }
    const long long shown = std::atoll(ended.report.c_str() + at + 6);
    if (const std::size_t size = ended.report.find("size ", at); size != std::string::npos)
        into.size =
            ended.report.substr(size + 5, ended.report.find_first_of(" \n", size + 5) - size - 5);
    into.show_ms.push_back(static_cast<double>(shown - started) / 1e6);
    into.peak_mb.push_back(static_cast<double>(ended.usage.ru_maxrss) / 1024.0);
    if (const std::size_t cpu = ended.report.find(" cpu ", at); cpu != std::string::npos)
        into.cpu_ms.push_back(static_cast<double>(std::atoll(ended.report.c_str() + cpu + 5)) /
                              1e6);
}

void print_window(const char* name, const Window& w) {
    if (w.show_ms.empty()) {
        std::printf("  %-22s did not run\n", name);
        return;
    }
    const auto [low, high] = std::minmax_element(w.show_ms.begin(), w.show_ms.end());
    const auto [mem_low, mem_high] = std::minmax_element(w.peak_mb.begin(), w.peak_mb.end());
    std::printf("  %-22s %6.2f ms (%5.2f .. %6.2f)   %5.1f MB (%4.1f .. %4.1f)", name,
                median(w.show_ms), *low, *high, median(w.peak_mb), *mem_low, *mem_high);
    // A build from before the CPU was reported has none.
    if (!w.cpu_ms.empty()) {
        const auto [cpu_low, cpu_high] = std::minmax_element(w.cpu_ms.begin(), w.cpu_ms.end());
        std::printf("   %5.1f ms CPU (%5.1f .. %5.1f)", median(w.cpu_ms), *cpu_low, *cpu_high);
    }
    std::printf("   %s px\n", w.size.c_str());
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--raw") == 0 && i + 1 < argc)
            options.raw = argv[++i];
        else if (std::strcmp(argv[i], "--allocations") == 0)
            options.only_allocations = true;
        else if (std::strcmp(argv[i], "--variant") == 0 && i + 1 < argc)
            options.variants.emplace_back(argv[++i]);
        else if (std::strcmp(argv[i], "--placement") == 0 && i + 1 < argc)
            options.placement = argv[++i];
        else if (std::strcmp(argv[i], "--operator") == 0)
            options.operator_runs = true;
    }
    return options;
}

int report_allocations() {
    const AllocationFigures allocations = CountProgramAllocations(kCountingAddress);
    if (allocations.packets == 0) {
        std::printf("allocations: the counted transfer did not complete\n");
        return 1;
    }
    std::printf("\nheap allocations per DATA packet (%u packets): %.2f in the upload's handlers "
                "(%llu in %u of %u calls, the last of them call %u), %.2f on the whole UI "
                "thread, of which %llu between the second and the last handler call\n",
                allocations.packets, allocations.handlers,
                static_cast<unsigned long long>(allocations.handlerAllocations),
                allocations.handlerCallsThatAllocated, allocations.handlerCalls,
                allocations.lastAllocatingCall, allocations.uiThread,
                static_cast<unsigned long long>(allocations.betweenFirstAndLast));
    return 0;
}

// An X server of the benchmark's own (Xvfb) on the CPUs that the clients and servers leave
// free, as an operator's desktop runs beside the program; its display name, or "" if it did not
// start.
std::string start_x_server(ub::Child& server) {
    std::vector<int> cpus;
    for (const int cpu : g_placement.all)
        if (std::find(g_placement.clients.begin(), g_placement.clients.end(), cpu) ==
                g_placement.clients.end() &&
            std::find(g_placement.servers.begin(), g_placement.servers.end(), cpu) ==
                g_placement.servers.end())
            cpus.push_back(cpu);
    for (int number = 90; number < 200; ++number) {
        const std::string name = ":" + std::to_string(number);
        const std::filesystem::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (std::filesystem::exists(socket) ||
            std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            continue;
        server = ub::spawn({{"Xvfb", name, "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, {}},
                           false, cpus.empty() ? g_placement.all : cpus);
        for (int waited = 0; waited < 100 && server.pid > 0; ++waited) {
            if (std::filesystem::exists(socket))
                return name;
            std::this_thread::sleep_for(100ms);
        }
        ub::stop(server);
        return {};
    }
    return {};
}

// The caller's settings come last, and so win over these.
ub::Command program_command(const std::string& binary, const char* address,
                            const std::vector<std::string>& env) {
    std::vector<std::string> settings{"MOVARAN_BENCH_MODE=upload",
                                      std::string("MOVARAN_BENCH_ADDRESS=") + address,
                                      "QT_QPA_PLATFORM=offscreen"};
    settings.insert(settings.end(), env.begin(), env.end());
    return {{binary}, settings};
}

ub::Command show_command(const std::string& binary, const std::vector<std::string>& env) {
    std::vector<std::string> settings{"MOVARAN_BENCH_MODE=show", "QT_QPA_PLATFORM=offscreen"};
    settings.insert(settings.end(), env.begin(), env.end());
    return {{binary}, settings};
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!place(options.placement)) {
        std::fprintf(stderr,
                     "upload_bench: cannot place clients and servers as \"%s\" (same, apart "
                     "or free; apart needs two CPUs)\n",
                     options.placement.c_str());
        return 1;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The allocations are counted on the program's own event loop.
    ChooseEventDispatcher();
    QApplication application(argc, argv);
    if (!LoadEmbeddedImage()) {
        std::fprintf(stderr, "upload_bench: no firmware image in the program's resources\n");
        return 1;
    }
    // The benchmark adds addresses to loopback and serves port 69: only in a namespace of its
    // own, where nothing else is up.
    if (!ub::only_loopback()) {
        std::fprintf(stderr, "upload_bench: run it with bench/run-upload, inside a private "
                             "network namespace\n");
        return 1;
    }
    if (options.only_allocations)
        return report_allocations();
    if (!options.raw.empty())
        g_raw = std::fopen(options.raw.c_str(), "w");
    const std::string file = write_image_file();
    char directory_pattern[] = "/tmp/movaran-bench-tftpd-XXXXXX";
    if (file.empty() || ::mkdtemp(directory_pattern) == nullptr) {
        std::fprintf(stderr, "upload_bench: cannot write the image for the peers\n");
        return 1;
    }
    const std::filesystem::path tftpd_directory = directory_pattern;
    const std::filesystem::path tftpd_file = tftpd_directory / "TROUTER.BIN";

    ub::WireClock clock;
    std::string error;
    if (!clock.open(error)) {
        std::fprintf(stderr, "upload_bench: %s\n", error.c_str());
        return 1;
    }

    // The servers, each a process for the whole benchmark. tftpd-hpa will not start where
    // loopback has a single address.
    (void)!std::system("ip addr add 127.0.0.2/8 dev lo 2>/dev/null");
    ub::Child sim = ub::spawn(
        {{MOVARAN_BENCH_SIM, "--address", kSimAddress, "--no-resend", "--linger-ms", "20"}, {}},
        false, g_placement.servers);
    ub::Child tftpd = ub::spawn(
        {{"/usr/sbin/in.tftpd", "--foreground", "--listen", "--create", "--user", "root",
          "--address", std::string(kTftpdAddress) + ":69", "--secure", tftpd_directory.string()},
         {}},
        false, g_placement.servers);
    ub::Child floor_server =
        ub::spawn({{MOVARAN_BENCH_FLOOR, "serve", kFloorAddress}, {}}, false, g_placement.servers);
    const bool sim_up = ub::wait_bound(kSimAddress, 69, 10s);
    const bool tftpd_up = ub::wait_bound(kTftpdAddress, 69, 10s);
    const bool floor_up = ub::wait_bound(kFloorAddress, 69, 10s);

    std::vector<Server> servers;
    if (sim_up)
        servers.push_back({"qrv508-sim", kSimAddress});
    else
        std::printf("qrv508-sim did not start\n");
    if (tftpd_up)
        servers.push_back({"tftpd-hpa", kTftpdAddress, [&] { std::filesystem::remove(tftpd_file); },
                           [&] {
                               return same_as_image(tftpd_file)
                                          ? std::string()
                                          : std::string("tftpd-hpa wrote another file");
                           }});
    else
        std::printf("tftpd-hpa did not start (is it installed? scripts/install-deps test)\n");

    std::vector<Client> clients;
    clients.push_back({"program",
                       [](const char* a) { return program_command(MOVARAN_BENCH_PROGRAM, a, {}); },
                       true});
    // The program and its variants show their windows too, beside the plain Qt dialogs.
    std::vector<std::pair<std::string, ub::Command>> shows{
        {"program", show_command(MOVARAN_BENCH_PROGRAM, {})}};
    for (const std::string& variant : options.variants) {
        // LABEL[@PATH][:NAME=VALUE]
        const std::size_t colon = variant.find(':');
        const std::string head = variant.substr(0, colon);
        const std::size_t at = head.find('@');
        const std::string binary =
            at == std::string::npos ? std::string(MOVARAN_BENCH_PROGRAM) : head.substr(at + 1);
        std::vector<std::string> env;
        if (colon != std::string::npos)
            env.push_back(variant.substr(colon + 1));
        clients.push_back({"program " + head.substr(0, at),
                           [binary, env](const char* a) { return program_command(binary, a, env); },
                           true});
        shows.emplace_back(clients.back().name, show_command(binary, env));
    }
    ub::Child x_server;
    // tftpd-hpa's router logs in as well: the simulator's login on its address, the
    // simulator's own TFTP port moved out of the way.
    ub::Child tftpd_login;
    if (options.operator_runs && tftpd_up)
        tftpd_login =
            ub::spawn({{MOVARAN_BENCH_SIM, "--address", kTftpdAddress, "--tftp-port", "6969"}, {}},
                      false, g_placement.servers);
    if (options.operator_runs) {
        const std::string display = start_x_server(x_server);
        if (display.empty())
            std::printf("Xvfb did not start (is it installed? scripts/install-deps test): no "
                        "operator's runs\n");
        else
            clients.push_back({"program, operator",
                               [display](const char* a) {
                                   return program_command(MOVARAN_BENCH_PROGRAM, a,
                                                          {"QT_QPA_PLATFORM=xcb",
                                                           "DISPLAY=" + display,
                                                           "MOVARAN_BENCH_OPERATOR=admin"});
                               },
                               true});
    }
    clients.push_back({"curl", [&](const char* a) {
                           return ub::Command{{"curl", "-sS", "--noproxy", "*", "--tftp-blksize",
                                               "4096", "-T", file,
                                               std::string("tftp://") + a + "/TROUTER.BIN"},
                                              {}};
                       }});
    clients.push_back({"atftp", [&](const char* a) {
                           return ub::Command{{"atftp", "--option", "blksize 4096", "-p", "-l",
                                               file, "-r", "TROUTER.BIN", a},
                                              {}};
                       }});
    const Server floor_pair{"lock-step floor", kFloorAddress};
    const Client floor_client{"lock-step floor", [&](const char* a) {
                                  return ub::Command{{MOVARAN_BENCH_FLOOR, "send", a, file}, {}};
                              }};

    std::printf("Upload of the %u-byte image in 4096-byte blocks (%u DATA packets) over loopback "
                "in a private\nnetwork namespace. Every client and server a process of its own, "
                "a fresh client process per\nrun; %d interleaved rounds (after one not kept), "
                "each a run of every client against every\nserver. Time: write request's "
                "arrival to the last ACK's arrival, kernel timestamps on lo.\nCPU: the client's, "
                "all threads, user + system, per DATA block between ACK %u and ACK %u.\n",
                static_cast<unsigned>(g_nFirmwareSize), unsigned{ub::kLastBlock}, options.runs,
                unsigned{ub::kCpuFromAck}, unsigned{ub::kCpuToAck});
    std::printf("Placement: %s.\n", g_placement.description.c_str());
    std::printf("load average before: %s\n", load_average().c_str());
    std::fflush(stdout);

    std::map<std::pair<std::string, std::string>, Figures> figures;
    Figures floor;
    // Every build of the program beside the plain Qt dialogs, in the same rounds.
    std::vector<std::pair<ub::Command, Window>> windows;
    for (const auto& [name, command] : shows)
        windows.push_back({command, Window{}});
    const std::size_t programs = windows.size();
    windows.push_back({{{MOVARAN_BENCH_BARE_DIALOG}, {"QT_QPA_PLATFORM=offscreen"}}, Window{}});
    windows.push_back(
        {{{MOVARAN_BENCH_BARE_DIALOG, "--controls"}, {"QT_QPA_PLATFORM=offscreen"}}, Window{}});
    const Window& bare_window = windows[programs].second;
    const Window& controls_window = windows[programs + 1].second;
    for (int round = 0; round <= options.runs; ++round) {
        for (const Server& server : servers)
            for (std::size_t i = 0; i < clients.size(); ++i) {
                // Each round starts with another client, so that no client always follows the
                // same one.
                const Client& client =
                    clients[(i + static_cast<std::size_t>(round)) % clients.size()];
                run_once(clock, server, client, figures[{server.name, client.name}], round);
            }
        if (floor_up)
            run_once(clock, floor_pair, floor_client, floor, round);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            auto& [command, window] =
                windows[(i + static_cast<std::size_t>(round)) % windows.size()];
            show_once(command, window, round > 0);
        }
    }
    std::printf("load average after:  %s; %d of the runs started on a busy machine\n\n",
                load_average().c_str(), g_busy_starts);

    std::printf("  %-22s %-28s CPU per DATA block\n", "client", "median time (min .. max)");
    const double floor_ms = median(floor.ms);
    for (const Server& server : servers) {
        std::printf("into %s\n", server.name.c_str());
        for (const Client& client : clients)
            print_row(client.name, figures[{server.name, client.name}]);
    }
    std::printf("both sides bare and blocking\n");
    print_row("lock-step floor", floor);

    std::printf("\n");
    for (const Server& server : servers) {
        const Figures& program = figures[{server.name, "program"}];
        const Figures& curl = figures[{server.name, "curl"}];
        const Figures& atftp = figures[{server.name, "atftp"}];
        const double p = median(program.ms), c = median(curl.ms), a = median(atftp.ms);
        const bool curl_best = c > 0 && (a <= 0 || c <= a);
        const double best = curl_best ? c : a;
        std::printf("into %-11s program / best client (%s): %s   program / lock-step floor: %s\n",
                    server.name.c_str(), curl_best ? "curl" : "atftp",
                    p > 0 && best > 0 ? std::to_string(p / best).substr(0, 4).c_str() : "-",
                    p > 0 && floor_ms > 0 ? std::to_string(p / floor_ms).substr(0, 4).c_str()
                                          : "-");
        if (const double paired = median_round_ratio(program, curl, atftp); paired > 0)
            std::printf("%16s median of the rounds' program / best client: %.2f\n", "", paired);
        const double pc = median(program.cpu_us), ac = median(atftp.cpu_us);
        if (pc > 0 && ac > 0)
            std::printf("%16s CPU per DATA block, program / atftp: %.2f\n", "", pc / ac);
        const Figures& operated = figures[{server.name, "program, operator"}];
        if (const double o = median(operated.ms); o > 0 && best > 0)
            std::printf("%16s as an operator runs it, program / best client: %.2f, "
                        "median of the rounds' %.2f\n",
                        "", o / best, median_round_ratio(operated, curl, atftp));
    }

    std::printf("\nWhere the time went, medians in ms: from the write request's arrival to the "
                "OACK's\nand to ACK %u's; then ACK %u to ACK %u, and on to the last ACK.\n",
                unsigned{ub::kCpuFromAck}, unsigned{ub::kCpuFromAck}, unsigned{ub::kCpuToAck});
    const std::string head = "ACK " + std::to_string(ub::kCpuFromAck);
    const std::string steady =
        std::to_string(ub::kCpuFromAck) + ".." + std::to_string(ub::kCpuToAck);
    const std::string tail = std::to_string(ub::kCpuToAck) + "..end";
    std::printf("  %-22s  %8s  %8s  %8s  %8s\n", "client", "OACK", head.c_str(), steady.c_str(),
                tail.c_str());
    for (const Server& server : servers) {
        std::printf("into %s\n", server.name.c_str());
        for (const Client& client : clients)
            print_parts(client.name, figures[{server.name, client.name}]);
    }
    print_parts("lock-step floor", floor);

    std::printf("\nThe window, a fresh process each time, to its first frame (offscreen), "
                "peak memory, and CPU up to the first frame:\n");
    for (std::size_t i = 0; i < programs; ++i)
        print_window(shows[i].first.c_str(), windows[i].second);
    print_window("bare Qt dialog", bare_window);
    print_window("  with the controls", controls_window);
    for (std::size_t i = 0; i < programs; ++i) {
        const Window& program_window = windows[i].second;
        for (const auto& [name, window] :
             {std::pair{"bare dialog", &bare_window},
              std::pair{"same controls in plain Qt", &controls_window}})
            if (!program_window.show_ms.empty() && !window->show_ms.empty()) {
                std::printf("  %s / %s: time to show %.2f, peak memory %.2f",
                            shows[i].first.c_str(), name,
                            median(program_window.show_ms) / median(window->show_ms),
                            median(program_window.peak_mb) / median(window->peak_mb));
                if (!program_window.cpu_ms.empty() && !window->cpu_ms.empty())
                    std::printf(", CPU %.2f",
                                median(program_window.cpu_ms) / median(window->cpu_ms));
                std::printf("\n");
            }
    }

    if (x_server.pid > 0)
        ub::stop(x_server);
    if (tftpd_login.pid > 0)
        ub::stop(tftpd_login);
    ub::stop(sim);
    ub::stop(tftpd);
    ub::stop(floor_server);
    ::unlink(file.c_str());
    std::filesystem::remove_all(tftpd_directory);

    if (report_allocations() != 0)
        return 1;
    return figures[{"qrv508-sim", "program"}].ms.empty() ? 1 : 0;
}
