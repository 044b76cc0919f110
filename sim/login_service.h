#pragma once

#include "config.h"
#include "packet_post.h"
#include "result.h"
#include "unique_fd.h"

#include <netinet/in.h>

#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

namespace qrv508sim {

// The plain-text login on TCP port 23: "USER_ID", "Password", then a ">" prompt or an "Error" line.
class LoginService {
public:
    LoginService(const SimConfig& config, LoginSummary& summary);

    bool open(in_addr address, std::string& error);
    // Stops listening and drops every connection.
    void close();
    // fds and the events to wait for on each
    void add_watches(std::vector<std::pair<int, short>>& watches) const;
    void on_ready(int fd, short events, Clock::time_point now);
    void on_time(Clock::time_point now);
    std::optional<Clock::time_point> next_deadline() const;

private:
    enum class Stage { User, Password, LoggedIn, Refused, Silent };

    struct Chunk {
        Clock::time_point due;
        std::string text;
    };

    struct Session {
        UniqueFd fd;
        Stage stage = Stage::User;
        std::string field;
        bool after_carriage_return = false;
        std::deque<Chunk> outgoing;
        bool close_when_sent = false;
        bool closed = false;
    };

    void accept_all(Clock::time_point now);
    void read_from(Session& session, Clock::time_point now);
    void on_field(Session& session, Clock::time_point now);
    // Queues a text after the login delay; split mode sends its first part alone.
    void say(Session& session, const std::string& text, std::size_t split_at,
             Clock::time_point now);
    void flush(Session& session, Clock::time_point now);

    const SimConfig& config_;
    LoginSummary& summary_;
    UniqueFd listener_;
    std::list<Session> sessions_;
};

} // namespace qrv508sim
