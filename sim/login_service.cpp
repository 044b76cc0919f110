/*
 * Simulates the router's TCP login line, with one listener and a list of sessions driven by the
 * engine's poll loop. accept_all greets each new connection according to the login mode. read_from
 * splits incoming bytes into fields that end at a carriage return, and on_field moves each session
 * from user to password to logged in or refused, recording what it saw in the shared summary.
 * Every reply goes through say, which queues timed chunks, and flush, which sends those that are
 * due. on_time and next_deadline let the loop wake for chunks held back by the delay or the split
 * gap.
 */
#include "login_service.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "sockets.h"

namespace qrv508sim {

namespace {

// A longer answer keeps its first 256 characters; the rest is discarded up to its carriage return.
constexpr std::size_t kFieldLimit = 256;

const std::string kBanner = "\r\nQRV508 firmware loader\r\n\r\n";
const std::string kUserPrompt = "USER_ID: ";
const std::string kPasswordPrompt = "\r\nPassword: ";
const std::string kCommandPrompt = "\r\nWelcome.\r\n\r\nQRV508> ";
const std::string kRefusal = "\r\nError: wrong user ID or password\r\n";

// Well past one 1024-byte read, so that the word after it needs a second read.
std::string flood_banner() {
    // Each line of 48 stars plus CRLF is 50 bytes, so 22 lines give exactly 1100 bytes.
    std::string text;
    while (text.size() < 1100)
        text += std::string(48, '*') + "\r\n";
    return text;
}

} // namespace

LoginService::LoginService(const SimConfig& config, LoginSummary& summary)
    : config_(config), summary_(summary) {}

bool LoginService::open(in_addr address, std::string& error) {
    // This replaces any earlier listener; an empty result means error says why.
    listener_ = open_tcp_listener(address, config_.login_port, error);
    return static_cast<bool>(listener_);
}

void LoginService::close() {
    // Sessions are dropped with their queued text unsent.
    listener_.reset();
    sessions_.clear();
}

void LoginService::add_watches(std::vector<std::pair<int, short>>& watches) const {
    if (listener_)
        watches.emplace_back(listener_.get(), POLLIN);
    for (const Session& session : sessions_) {
        // POLLOUT is only asked for when the front chunk is due and still unsent. Asking for it on
        // a chunk that is not due yet would wake the loop at once on an idle writable socket.
        const bool blocked =
            !session.outgoing.empty() && session.outgoing.front().due <= Clock::now();
        watches.emplace_back(session.fd.get(),
                             static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)));
    }
}

void LoginService::on_ready(int fd, short events, Clock::time_point now) {
    // The engine passes every ready fd here, including TFTP ones, which match neither the listener
    // nor any session.
    if (fd == listener_.get()) {
        accept_all(now);
        return;
    }
    for (Session& session : sessions_) {
        if (session.fd.get() != fd || session.closed)
            continue;
        if (events & POLLOUT)
            flush(session, now);
        // Hangups and errors go to read_from, where recv returns 0 or fails and marks the session
        // closed.
        if (events & (POLLIN | POLLHUP | POLLERR))
            read_from(session, now);
    }
    // Sessions are removed only after the loop, so no iteration is running while the list changes.
    sessions_.remove_if([](const Session& session) { return session.closed; });
}

void LoginService::accept_all(Clock::time_point now) {
    for (;;) {
        // Accepts in a loop until accept4 fails, taking every pending connection on one readiness.
        UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd)
            return;
        // Each connection resets outcome, user and password, so these describe the latest
        // connection; connections counts all of them.
        ++summary_.connections;
        summary_.outcome = LoginOutcome::Incomplete;
        summary_.user.clear();
        summary_.password.clear();
        // Close mode counts the connection but keeps no session for it.
        if (config_.login_mode == LoginMode::Close)
            continue;
        // TCP_NODELAY sends each chunk at once, so the parts of a split reply are not merged into
        // one segment.
        const int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Session& session = sessions_.emplace_back();
        session.fd = std::move(fd);
        switch (config_.login_mode) {
        case LoginMode::Silent:
            session.stage = Stage::Silent;
            break;
        case LoginMode::Nul:
            // A reader that looks past the NUL would take this for the password prompt.
            say(session, kBanner + kUserPrompt + std::string(1, '\0') + "Password: ", 0, now);
            break;
        case LoginMode::Flood:
            say(session, flood_banner() + kUserPrompt, 0, now);
            break;
        default:
            // In split mode the first part is the banner plus the first 3 characters of the
            // prompt; the rest follows after split_gap.
            say(session, kBanner + kUserPrompt, kBanner.size() + 3, now);
            break;
        }
    }
}

void LoginService::read_from(Session& session, Clock::time_point now) {
    char buffer[4096];
    for (;;) {
        // Reads until recv would block, so one readiness drains every pending byte.
        const ssize_t count = ::recv(session.fd.get(), buffer, sizeof buffer, 0);
        if (count == 0 ||
            (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            session.closed = true;
            return;
        }
        if (count < 0)
            return;
        for (ssize_t i = 0; i < count; ++i) {
            const char c = buffer[i];
            // A carriage return ends an answer; a line feed or NUL right after it belongs to it.
            if (session.after_carriage_return && (c == '\n' || c == '\0')) {
                session.after_carriage_return = false;
                continue;
            }
            session.after_carriage_return = c == '\r';
            if (c == '\r')
                on_field(session, now);
            else if (session.field.size() < kFieldLimit)
                session.field += c;
        }
    }
}

void LoginService::on_field(Session& session, Clock::time_point now) {
    std::string field = std::move(session.field);
    // Clearing after the move leaves the field empty, whatever the moved-from string held.
    session.field.clear();
    switch (session.stage) {
    case Stage::User:
        // The user is recorded even when the login is later refused.
        summary_.user = field;
        session.stage = Stage::Password;
        // In split mode "\r\nPass" goes out first.
        say(session, kPasswordPrompt, 6, now);
        break;
    case Stage::Password: {
        summary_.password = field;
        // Refuse mode refuses even a correct pair. Both fields compare exactly, with no trimming
        // or case folding.
        const bool accepted = config_.login_mode != LoginMode::Refuse &&
                              summary_.user == config_.user && field == config_.password;
        summary_.outcome = accepted ? LoginOutcome::Accepted : LoginOutcome::Refused;
        session.stage = accepted ? Stage::LoggedIn : Stage::Refused;
        if (accepted) {
            // In split mode all but the final "> " goes out first.
            say(session, kCommandPrompt, kCommandPrompt.size() - 2, now);
        } else {
            say(session, kRefusal, 5, now);
            // flush closes the session only once the whole refusal has been sent.
            session.close_when_sent = true;
        }
        break;
    }
    default:
        break; // commands after the login, or anything on a silent line, go unanswered
    }
}

void LoginService::say(Session& session, const std::string& text, std::size_t split_at,
                       Clock::time_point now) {
    // Each reply waits login_delay from when it is queued, and the second part of a split waits
    // split_gap longer. A split_at of 0, or at or past the end, sends the text whole.
    const Clock::time_point due = now + config_.login_delay;
    if (config_.login_mode == LoginMode::Split && split_at > 0 && split_at < text.size()) {
        session.outgoing.push_back({due, text.substr(0, split_at)});
        session.outgoing.push_back({due + config_.split_gap, text.substr(split_at)});
    } else {
        session.outgoing.push_back({due, text});
    }
    // Flushing at once means that, with no delay, the text goes out during this call.
    flush(session, now);
}

void LoginService::flush(Session& session, Clock::time_point now) {
    // Chunks go out strictly in order; a chunk that is not yet due holds back every chunk behind
    // it.
    while (!session.outgoing.empty() && session.outgoing.front().due <= now) {
        std::string& text = session.outgoing.front().text;
        const ssize_t sent = ::send(session.fd.get(), text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                session.closed = true;
            return;
        }
        // After a partial send the rest stays at the front and waits for POLLOUT.
        text.erase(0, static_cast<std::size_t>(sent));
        if (!text.empty())
            return;
        session.outgoing.pop_front();
    }
    if (session.outgoing.empty() && session.close_when_sent)
        session.closed = true;
}

void LoginService::on_time(Clock::time_point now) {
    for (Session& session : sessions_)
        if (!session.closed)
            flush(session, now);
    sessions_.remove_if([](const Session& session) { return session.closed; });
}

std::optional<Clock::time_point> LoginService::next_deadline() const {
    // A text already due waits for the socket to take it, not for the clock.
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    for (const Session& session : sessions_) {
        // Due chunks are skipped, so that a socket that takes no data cannot make poll time out at
        // zero again and again.
        if (session.outgoing.empty() || session.outgoing.front().due <= now)
            continue;
        const Clock::time_point due = session.outgoing.front().due;
        if (!next || due < *next)
            next = due;
    }
    return next;
}

} // namespace qrv508sim
