/*
 * The constructor binds TCP 23 and UDP 69 on the address and, only when both succeed, starts a
 * thread running the script. Run waits up to 30 s for one connection, plays each step in order,
 * marks the script finished, then keeps reading for up to 120 s. Serve is the only read loop: it
 * polls both sockets and rechecks its stop condition and the stop flag under the mutex. Accessors
 * read the shared results under that same mutex, and the destructor sets the flag and joins the
 * thread before closing descriptors.
 */
#include "tests/support/ScriptedRouter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr std::chrono::seconds kAcceptBound{30};
constexpr std::chrono::seconds kAnswerBound{60};
// After the script, how long the router goes on listening for the program's last words.
constexpr std::chrono::seconds kTailBound{120};

int Bound(int type, const std::string& address, std::uint16_t port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    // SO_REUSEADDR lets a later test bind the same port while an earlier connection lingers in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        (type == SOCK_STREAM && listen(fd, 4) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

int MillisUntil(ScriptedRouter::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - ScriptedRouter::Clock::now());
    // The wait is capped at 50 ms so that Serve rechecks its flags often; a deadline already past
    // gives 0, which makes poll return at once.
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 50));
}

} // namespace

ScriptedRouter::ScriptedRouter(const std::string& address, std::vector<RouterStep> script)
    : m_listener(Bound(SOCK_STREAM, address, 23)), m_tftp(Bound(SOCK_DGRAM, address, 69)) {
    if (Ready())
        m_thread = std::thread([this, script = std::move(script)] { Run(script); });
}

ScriptedRouter::~ScriptedRouter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    if (m_thread.joinable())
        m_thread.join();
    // Descriptors are closed only after the join, so the thread never polls a closed one.
    for (int fd : {m_connection, m_listener, m_tftp})
        if (fd >= 0)
            close(fd);
}

std::size_t ScriptedRouter::AnswersLocked() const {
    // Each carriage return the program sent counts as one answer; the caller must hold m_mutex.
    return static_cast<std::size_t>(std::count(m_received.begin(), m_received.end(), '\r'));
}

std::size_t ScriptedRouter::Answers() const {
    std::lock_guard lock(m_mutex);
    return AnswersLocked();
}

std::string ScriptedRouter::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool ScriptedRouter::SawClose() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

bool ScriptedRouter::SawWriteRequest() const {
    std::lock_guard lock(m_mutex);
    return m_writeRequest;
}

ScriptedRouter::Clock::time_point ScriptedRouter::LastSaid() const {
    std::lock_guard lock(m_mutex);
    return m_lastSaid;
}

bool ScriptedRouter::Finished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::size_t ScriptedRouter::TextsSaid() const {
    std::lock_guard lock(m_mutex);
    return m_textsSaid;
}

void ScriptedRouter::Cue() {
    std::lock_guard lock(m_mutex);
    ++m_cues;
}

void ScriptedRouter::Run(std::vector<RouterStep> script) {
    const auto acceptBy = Clock::now() + kAcceptBound;
    // Polling in 50 ms slices lets the destructor's stop flag be seen while no client has
    // connected.
    while (m_connection < 0 && Clock::now() < acceptBy) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        pollfd entry{m_listener, POLLIN, 0};
        if (poll(&entry, 1, 50) > 0)
            m_connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (m_connection < 0)
        return;

    std::size_t answers = 0;
    std::size_t cues = 0;
    for (const RouterStep& step : script) {
        switch (step.kind) {
        case RouterStep::Say:
            // A short or failed send ends the script without setting m_finished.
            if (send(m_connection, step.text.data(), step.text.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(step.text.size()))
                return;
            {
                std::lock_guard lock(m_mutex);
                m_lastSaid = Clock::now();
                ++m_textsSaid;
            }
            break;
        case RouterStep::Pause:
            Serve(Clock::now() + std::chrono::milliseconds(step.ms), [] { return false; });
            break;
        case RouterStep::AwaitAnswer:
            // The count is cumulative: the nth AwaitAnswer waits for n carriage returns in total,
            // so an answer sent early is not lost.
            ++answers;
            Serve(Clock::now() + kAnswerBound,
                  [&] { return m_closed || AnswersLocked() >= answers; });
            // This is reached when the connection closed, or the minute ran out, with fewer
            // answers than steps.
            if (Answers() < answers)
                return; // the program ended the login instead of answering
            break;
        case RouterStep::AwaitCue:
            ++cues;
            // Cues given before this step count too, since m_cues only grows.
            Serve(Clock::now() + kAnswerBound, [&] { return m_cues >= cues; });
            break;
        case RouterStep::HangUp:
            // shutdown, not close: the descriptor stays valid, so later reads see end of file and
            // the destructor closes it.
            shutdown(m_connection, SHUT_RDWR);
            break;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    Serve(Clock::now() + kTailBound, [] { return false; });
}

template <typename Stop> void ScriptedRouter::Serve(Clock::time_point deadline, Stop stop) {
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping || stop())
                return;
        }
        if (Clock::now() >= deadline)
            return;
        // poll ignores a descriptor of -1, so after a close the connection is no longer watched
        // and cannot keep reporting end of file.
        pollfd entries[2] = {{m_closed ? -1 : m_connection, POLLIN, 0}, {m_tftp, POLLIN, 0}};
        if (poll(entries, 2, MillisUntil(deadline)) <= 0)
            continue;
        if (entries[0].revents != 0)
            ReadFromConnection();
        if (entries[1].revents != 0)
            ReadFromTftp();
    }
}

void ScriptedRouter::ReadFromConnection() {
    char buffer[4096];
    const ssize_t count = recv(m_connection, buffer, sizeof buffer, MSG_DONTWAIT);
    std::lock_guard lock(m_mutex);
    if (count > 0)
        m_received.append(buffer, static_cast<std::size_t>(count));
    else if (count == 0 || (errno != EAGAIN && errno != EINTR))
        m_closed = true;
}

void ScriptedRouter::ReadFromTftp() {
    unsigned char buffer[600];
    const ssize_t count = recv(m_tftp, buffer, sizeof buffer, MSG_DONTWAIT);
    std::lock_guard lock(m_mutex);
    // Only the opcode is checked: the first two bytes 0 and 2 mark a TFTP write request.
    if (count >= 2 && buffer[0] == 0 && buffer[1] == 2)
        m_writeRequest = true;
}
