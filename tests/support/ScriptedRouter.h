#pragma once
// A router's login service played from a script, on a thread of its own with plain POSIX
// sockets: it accepts one connection on TCP port 23, says its texts with the pauses given (or
// when the test cues it), waits for the program's answers, and records everything the program
// sends. It also listens
// on UDP port 69, so that the write request that follows a login can be seen.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RouterStep {
    enum Kind { Say, Pause, AwaitAnswer, AwaitCue, HangUp } kind;
    std::string text;
    int ms = 0;
};

inline RouterStep Say(std::string text) {
    return {RouterStep::Say, std::move(text), 0};
}
inline RouterStep Pause(int ms) {
    return {RouterStep::Pause, {}, ms};
}
// Waits (at most a minute) for one more answer ended by a carriage return.
inline RouterStep AwaitAnswer() {
    return {RouterStep::AwaitAnswer, {}, 0};
}
// Waits (at most a minute) for the test's next Cue(): for a test that moves the timer clock
// itself, so that the text comes at the moment of the test's choosing.
inline RouterStep AwaitCue() {
    return {RouterStep::AwaitCue, {}, 0};
}
inline RouterStep HangUp() {
    return {RouterStep::HangUp, {}, 0};
}

class ScriptedRouter {
public:
    using Clock = std::chrono::steady_clock;

    ScriptedRouter(const std::string& address, std::vector<RouterStep> script);
    ~ScriptedRouter();
    ScriptedRouter(const ScriptedRouter&) = delete;
    ScriptedRouter& operator=(const ScriptedRouter&) = delete;

    // Both ports are bound and listening.
    bool Ready() const { return m_listener >= 0 && m_tftp >= 0; }

    // Every byte the program sent on the login connection.
    std::string Received() const;
    // The program closed the login connection.
    bool SawClose() const;
    // A TFTP write request arrived on port 69.
    bool SawWriteRequest() const;
    // When the last text was handed to the system (the epoch if none was).
    Clock::time_point LastSaid() const;
    // Every step of the script was played.
    bool Finished() const;
    // How many texts were handed to the system.
    std::size_t TextsSaid() const;
    // Lets the script go on past its next AwaitCue.
    void Cue();

private:
    void Run(std::vector<RouterStep> script);
    // Reads whatever arrives until the deadline, or until stop() holds.
    template <typename Stop> void Serve(Clock::time_point deadline, Stop stop);
    std::size_t Answers() const;
    std::size_t AnswersLocked() const;
    void ReadFromConnection();
    void ReadFromTftp();

    int m_listener = -1;
    int m_tftp = -1;
    int m_connection = -1;
    bool m_stopping = false; // set by the destructor (under m_mutex)

    mutable std::mutex m_mutex;
    std::string m_received;
    bool m_closed = false;
    bool m_writeRequest = false;
    bool m_finished = false;
    Clock::time_point m_lastSaid{};
    std::size_t m_textsSaid = 0;
    std::size_t m_cues = 0;

    std::thread m_thread;
};
