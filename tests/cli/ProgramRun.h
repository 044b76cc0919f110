#pragma once
// The built program and the simulated router as separate processes, the way an administrator
// runs them: the program with no display, its standard streams captured.
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct ProgramResult {
    int exitCode = -1; // -1 when it did not exit by itself in time, or died of a signal
    std::string out;
    std::string err;
    std::string echoed;     // what the terminal on standard input showed of the typing
    bool echoAtEnd = false; // whether that terminal echoed typing once the program had ended
    int signal = 0;         // the signal that ended it, if one did
};

// A line typed on the terminal once `after` has shown on standard error.
struct Typed {
    std::string after;
    std::string line;
};

enum class Stdout { Pipe, Terminal };

// A signal sent to the program once `after` has shown on standard error, delayMs later.
struct SignalAt {
    std::string after;
    int signal = 0;
    int delayMs = 0;
};

struct ProgramRun {
    std::vector<std::string> args;
    // Variables to set; nullopt removes one. DISPLAY and WAYLAND_DISPLAY are always removed
    // and QT_QPA_PLATFORM is xcb, so that a window, had one been made, would end the run.
    std::map<std::string, std::optional<std::string>> env;
    Stdout stdoutKind = Stdout::Pipe;
    // Standard input is a terminal that these lines are typed into; without any, stdinText.
    std::vector<Typed> typed;
    bool stdinTerminal = false;
    std::string stdinText;
    std::optional<SignalAt> signalAt;
    int timeoutSeconds = 120;
    // Runs in the child just before the program starts (system calls only: the test process
    // may have threads); false ends the child with status 124.
    std::function<bool()> inChild;
    // Filled in as soon as the program runs.
    pid_t* pid = nullptr;
};

// Runs movaran.
ProgramResult RunProgram(const ProgramRun& run);
ProgramResult RunProgram(std::vector<std::string> args);

// qrv508-sim on one loopback address of the shared test namespace, saving what it receives.
class SimProcess {
public:
    SimProcess(std::string address, std::vector<std::string> options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts it and waits until ports 69 and 23 of its address are bound.
    bool Start(std::string* why);
    // Stops it; its JSON line ("" when none).
    std::string Finish();
    // The image it received, read after Finish.
    std::vector<unsigned char> SavedImage() const;
    const std::string& Address() const { return m_address; }

private:
    bool Serving() const;

    std::string m_address;
    std::vector<std::string> m_options;
    std::string m_savePath;
    std::string m_outputPath;
    pid_t m_pid = -1;
};

// A file in a fresh temporary folder that lives as long as the process.
std::string TempPath(const std::string& name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
