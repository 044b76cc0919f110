#pragma once
// A display of the test's own for a window to run on: an X server (Xvfb) on a display number
// that no other server holds, or a headless Wayland compositor (weston) in a runtime folder of
// its own.
// Either can be killed under the window; whatever it leaves behind is removed.
#include <sys/types.h>

#include <string>
#include <vector>

enum class DisplayKind { X11, Wayland };

class DisplayServer {
public:
    explicit DisplayServer(DisplayKind kind);
    ~DisplayServer();
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    // Starts it and waits until clients can connect; false with the reason otherwise.
    bool Start(std::string* why);
    // NAME=VALUE settings that make a Qt program use it, and only it.
    std::vector<std::string> ClientEnvironment() const;
    // As a crash ends it: SIGKILL, no goodbye to its clients.
    void Kill();

private:
    void RemoveLeftovers(pid_t server);

    DisplayKind m_kind;
    pid_t m_pid = -1;
    int m_number = -1;        // X11: the display's number
    std::string m_runtimeDir; // the clients' XDG_RUNTIME_DIR
};
