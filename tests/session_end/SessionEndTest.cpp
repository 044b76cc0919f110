// The window's session ended under it as a desktop ends one: its display killed (an X server,
// a Wayland compositor), SIGTERM or SIGHUP (a logout), or exit() called from inside its event
// loops, while the window is idle, at a login's prompt, and in the middle of an upload to the
// simulated router. Each time the program ends without a sanitizer's report, with a non-zero
// status (128 + the signal after a signal, exit()'s own), and a router in the middle of a
// transfer hears what the command line tells it on a signal.
#include "Child.h"
#include "DisplayServer.h"

#include "simulator.h"
#include "tests/support/SimulatedRouter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

enum class Ending { DisplayGone, Sigterm, Sighup, Sigint, Exit };
enum class State { Idle, Prompt, Upload };

struct Case {
    const char* name;
    DisplayKind display;
    Ending ending;
    State state;
    // The program starts with SIGINT, SIGTERM and SIGHUP blocked, as a launcher that holds them
    // for it leaves them.
    bool startsBlocked = false;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Every answer of the router's transfer port comes this late: the image would take several
// seconds, so the ending always falls in the middle of it.
constexpr auto kAnswerDelay = qrv508sim::Millis(20);
constexpr auto kReachLimit = 60s;
constexpr auto kEndLimit = 30s;
constexpr const char* kCancelled = "transfer cancelled by the operator";
// What the operator's code gives exit() (Ending::Exit).
constexpr int kExitCode = 3;

const char* StateWord(State state) {
    switch (state) {
    case State::Idle:
        return "idle";
    case State::Prompt:
        return "prompt";
    case State::Upload:
        return "upload";
    }
    return "?";
}

int SignalOf(Ending ending) {
    switch (ending) {
    case Ending::Sigterm:
        return SIGTERM;
    case Ending::Sighup:
        return SIGHUP;
    case Ending::Sigint:
        return SIGINT;
    case Ending::DisplayGone:
    case Ending::Exit:
        break;
    }
    return 0;
}

// The probe: the program with an operator who brings it to a state and says so.
class Probe {
public:
    Probe(std::vector<std::string> env, bool startsBlocked) {
        char folder[] = "/tmp/movaran-session-end-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        m_folder = folder;
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        ChildSpec probe;
        probe.command = {MOVARAN_PROBE};
        // Only the display given reaches the program.
        probe.environment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"};
        probe.environment.insert(probe.environment.end(), env.begin(), env.end());
        probe.outputPath = m_folder + "/stderr";
        probe.stdoutFd = out[1];
        probe.blockTermination = startsBlocked;
        m_pid = SpawnChild(probe);
        close(out[1]);
        m_out = out[0];
    }

    ~Probe() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }

    // Whether it said "reached <state>" in time.
    bool Reach(const char* state) {
        const std::string line = std::string("reached ") + state + "\n";
        const auto deadline = std::chrono::steady_clock::now() + kReachLimit;
        while (m_said.find(line) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{m_out, POLLIN, 0};
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[256];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_said.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }

    void Signal(int signal) const { kill(m_pid, signal); }

    // Waits for its end: false if it had to be killed.
    bool End(int* status) {
        const auto deadline = std::chrono::steady_clock::now() + kEndLimit;
        while (waitpid(m_pid, status, WNOHANG) != m_pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, status, 0);
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(10ms);
        }
        m_pid = -1;
        return true;
    }

    std::string Errors() const {
        std::ifstream in(m_folder + "/stderr");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_folder;
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_said;
};

std::string Describe(const qrv508sim::SimResult& seen) {
    std::string text = "login connections " + std::to_string(seen.login.connections) + " (" +
                       qrv508sim::to_string(seen.login.outcome) + "), transfer " +
                       qrv508sim::to_string(seen.transfer.state) + " at block " +
                       std::to_string(seen.transfer.blocks) + ", ";
    if (!seen.client_error.sent)
        return text + "no ERROR";
    return text + "ERROR " + std::to_string(seen.client_error.code) + " \"" +
           seen.client_error.text + "\" to its " +
           (seen.client_error.to_server_port ? "server" : "transfer") + " port";
}

// clang-format off
const Case kCases[] = {
    {"X11_DisplayGone_Idle",       DisplayKind::X11,     Ending::DisplayGone, State::Idle},
    {"X11_DisplayGone_Prompt",     DisplayKind::X11,     Ending::DisplayGone, State::Prompt},
    {"X11_DisplayGone_Upload",     DisplayKind::X11,     Ending::DisplayGone, State::Upload},
    {"X11_Sigterm_Idle",           DisplayKind::X11,     Ending::Sigterm,     State::Idle},
    {"X11_Sigterm_Prompt",         DisplayKind::X11,     Ending::Sigterm,     State::Prompt},
    {"X11_Sigterm_Upload",         DisplayKind::X11,     Ending::Sigterm,     State::Upload},
    {"X11_Sighup_Idle",            DisplayKind::X11,     Ending::Sighup,      State::Idle},
    {"X11_Sighup_Prompt",          DisplayKind::X11,     Ending::Sighup,      State::Prompt},
    {"X11_Sighup_Upload",          DisplayKind::X11,     Ending::Sighup,      State::Upload},
    {"X11_Sigint_Upload",          DisplayKind::X11,     Ending::Sigint,      State::Upload},
    {"X11_Sigterm_UploadStartedBlocked", DisplayKind::X11, Ending::Sigterm,   State::Upload, true},
    {"X11_Exit_Idle",              DisplayKind::X11,     Ending::Exit,        State::Idle},
    {"X11_Exit_Prompt",            DisplayKind::X11,     Ending::Exit,        State::Prompt},
    {"X11_Exit_Upload",            DisplayKind::X11,     Ending::Exit,        State::Upload},
    {"Wayland_DisplayGone_Idle",   DisplayKind::Wayland, Ending::DisplayGone, State::Idle},
    {"Wayland_DisplayGone_Prompt", DisplayKind::Wayland, Ending::DisplayGone, State::Prompt},
    {"Wayland_DisplayGone_Upload", DisplayKind::Wayland, Ending::DisplayGone, State::Upload},
    {"Wayland_Sigterm_Idle",       DisplayKind::Wayland, Ending::Sigterm,     State::Idle},
    {"Wayland_Sigterm_Prompt",     DisplayKind::Wayland, Ending::Sigterm,     State::Prompt},
    {"Wayland_Sigterm_Upload",     DisplayKind::Wayland, Ending::Sigterm,     State::Upload},
    {"Wayland_Sighup_Idle",        DisplayKind::Wayland, Ending::Sighup,      State::Idle},
    {"Wayland_Sighup_Prompt",      DisplayKind::Wayland, Ending::Sighup,      State::Prompt},
    {"Wayland_Sighup_Upload",      DisplayKind::Wayland, Ending::Sighup,      State::Upload},
};
// clang-format on

// Each case has a loopback address of its own, so that the cases can run side by side.
std::string RouterAddress(const Case& c) {
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        if (std::strcmp(kCases[i].name, c.name) == 0)
            return "127.0.39." + std::to_string(1 + i);
    return "127.0.39.250";
}

class SessionEnd : public testing::TestWithParam<Case> {};

TEST_P(SessionEnd, EndsCleanlyAndTellsTheRouter) {
    const Case& c = GetParam();
    DisplayServer display(c.display);
    std::string why;
    ASSERT_TRUE(display.Start(&why)) << why;

    const std::string address = RouterAddress(c);
    qrv508sim::SimConfig config = SimulatedRouterAt(address.c_str());
    config.answer_delay = kAnswerDelay;
    qrv508sim::Simulator router(config);
    ASSERT_TRUE(router.start(&why)) << why;

    std::vector<std::string> env = display.ClientEnvironment();
    env.push_back(std::string("MOVARAN_PROBE_STATE=") + StateWord(c.state));
    env.push_back("MOVARAN_PROBE_ROUTER=" + address);
    if (c.ending == Ending::Exit)
        env.push_back("MOVARAN_PROBE_EXIT=" + std::to_string(kExitCode));
    Probe probe(env, c.startsBlocked);
    ASSERT_TRUE(probe.Reach(StateWord(c.state))) << probe.Errors();

    if (c.ending == Ending::DisplayGone)
        display.Kill();
    else if (c.ending != Ending::Exit)
        probe.Signal(SignalOf(c.ending));
    int status = 0;
    ASSERT_TRUE(probe.End(&status)) << "still running " << kEndLimit.count() << " s later\n"
                                    << probe.Errors();
    // What the program sent before it went is on its way to the router, or already there.
    if (c.state == State::Upload) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!router.result().client_error.sent && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
    router.stop();
    const qrv508sim::SimResult seen = router.result();
    const std::string errors = probe.Errors();

    std::cout << c.name << ": status "
              << (WIFEXITED(status) ? std::to_string(WEXITSTATUS(status))
                                    : "killed by signal " + std::to_string(WTERMSIG(status)))
              << "; sanitizers "
              << (errors.find("Sanitizer") == std::string::npos ? "silent" : "REPORTED")
              << "; the router saw " << Describe(seen) << "\n";

    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << errors;
    if (c.ending == Ending::DisplayGone)
        EXPECT_NE(WEXITSTATUS(status), 0);
    else if (c.ending == Ending::Exit)
        EXPECT_EQ(WEXITSTATUS(status), kExitCode);
    else
        EXPECT_EQ(WEXITSTATUS(status), 128 + SignalOf(c.ending));

    switch (c.state) {
    case State::Idle:
        EXPECT_EQ(seen.login.connections, 0u);
        EXPECT_FALSE(seen.client_error.sent);
        break;
    case State::Prompt:
        EXPECT_EQ(seen.login.connections, 1u);
        EXPECT_EQ(seen.login.outcome, qrv508sim::LoginOutcome::Incomplete);
        EXPECT_EQ(seen.transfers, 0u);
        EXPECT_FALSE(seen.client_error.sent);
        break;
    case State::Upload:
        EXPECT_EQ(seen.transfers, 1u);
        EXPECT_NE(seen.transfer.state, qrv508sim::TransferState::Complete);
        EXPECT_TRUE(seen.client_error.sent) << Describe(seen);
        EXPECT_EQ(seen.client_error.code, 0);
        EXPECT_EQ(seen.client_error.text, kCancelled);
        EXPECT_FALSE(seen.client_error.to_server_port);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, SessionEnd, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace
