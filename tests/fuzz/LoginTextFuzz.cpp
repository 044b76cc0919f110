// The login's handling of one text from the router, through the real login socket over a
// loopback connection: the text reaches the log unchanged up to its first NUL; the state and
// the prompt follow the words in it; an error word ends the attempt only after the password;
// the command prompt starts the upload only after the password. Any input may follow any other
// on the same connection, so the states are reached in orders a router could not make. A word
// may begin at the end of one text and end in the next; it is then found in the second. A
// text with an IAC byte is telnet, which fuzz_telnet_text takes.
//
// The input's first byte sets the scene: bits 0-1 the state before the text (3 counts as the
// command-prompt wait), bit 2 whether the operator answers a prompt. The rest is the text.
#include "FuzzSupport.h"

#include "net/LoginSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace movaran::fuzz;

namespace {

constexpr const char* kRouter = "127.0.9.3";

class RouterLogin : public CLoginSocket {
public:
    using CLoginSocket::OnReceive;
};

struct Bench {
    Bench() {
        EnsureApplication();
        login.m_pOwner = &owner;
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(23);
        inet_pton(AF_INET, kRouter, &at.sin_addr);
        if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            listen(listener, 4) != 0)
            Fail("bind", std::string(kRouter) + ":23: run inside the test namespace", __FILE__,
                 __LINE__);
        address = ntohl(at.sin_addr.s_addr);
    }

    // A connection with the attempt under way; true when a new attempt had to start.
    bool Connect() {
        if (login.m_hSocket != INVALID_SOCKET && login.m_timer.m_nTimerId != 0)
            return false;
        login.Close();
        if (!login.Login(address))
            Fail("Login", "no connection to " + std::string(kRouter), __FILE__, __LINE__);
        if (router >= 0)
            close(router);
        router = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return true;
    }

    RouterLogin login;
    RecordingOwner owner;
    int listener = -1;
    int router = -1;
    DWORD address = 0;
};

bool Holds(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// The longest end of the text that a next text could complete to a word.
std::string WordStart(const std::string& text) {
    std::string longest;
    for (const std::string word : {"USER_ID", "Password", "Error", "error", ">"})
        for (std::size_t n = 1; n < word.size() && n <= text.size(); ++n)
            if (text.ends_with(word.substr(0, n)) && n > longest.size())
                longest = word.substr(0, n);
    return longest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Bench bench;
    // What the text before left for this one to complete.
    static std::string wordStart;
    // One read takes at most 1024 bytes, and a read of nothing is not a text.
    if (size < 2 || size > 1025 || std::memchr(data + 1, 0xFF, size - 1) != nullptr)
        return 0;
    const BYTE before = std::min<BYTE>(data[0] & 3, CLoginSocket::LOGIN_PROMPT);
    bench.owner.answers = (data[0] & 4) != 0;
    const std::string received(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (bench.Connect())
        wordStart.clear();
    bench.login.m_nState = before;
    // What an attempt that ended on an error word left unsearched is searched with the text.
    const std::string carried = bench.login.m_strReceived;
    bench.owner.Forget();
    if (send(bench.router, received.data(), received.size(), 0) !=
        static_cast<ssize_t>(received.size()))
        return 0;
    bench.login.OnReceive(0);
    FUZZ_CHECK(bench.owner.attempt.GetLateReports() == 0, "a report after the attempt ended");

    const std::string text = received.substr(0, received.find('\0'));
    FUZZ_CHECK(bench.owner.texts == std::vector<std::string>{text},
               "the log did not get the text as received");
    const std::string searched = carried + wordStart + text;
    wordStart = text.size() == received.size() ? WordStart(searched) : "";

    BYTE state = before;
    if (Holds(searched, "USER_ID"))
        state = CLoginSocket::LOGIN_USER_ID;
    if (Holds(searched, "Password"))
        state = CLoginSocket::LOGIN_PASSWORD;
    const BYTE after = bench.login.m_nState;
    const bool open = bench.login.m_hSocket != INVALID_SOCKET;
    const bool timing = bench.login.m_timer.m_nTimerId != 0;
    char sent[64] = {};
    const ssize_t sentLength = recv(bench.router, sent, sizeof sent, MSG_DONTWAIT);
    const std::string answer = sentLength > 0 ? std::string(sent, sentLength) : "";
    const std::string scene =
        " (state " + std::to_string(before) + " -> " + std::to_string(after) + ", expected " +
        std::to_string(state) + (open ? ", open" : ", closed") +
        (timing ? ", timing" : ", no timer") + ", reports " +
        std::to_string(bench.owner.loginReports.size()) +
        (bench.owner.loginReports.empty()
             ? ""
             : " last " + std::to_string(static_cast<int>(bench.owner.loginReports.back()))) +
        ", error " + std::to_string(WSAGetLastError()) + ")";

    if (state > CLoginSocket::LOGIN_PASSWORD &&
        (Holds(searched, "Error") || Holds(searched, "error"))) {
        FUZZ_CHECK(after == state && !open && !timing && bench.owner.restores == 1,
                   "an error word after the password did not end the attempt" + scene);
        FUZZ_CHECK(bench.owner.asked.empty() && bench.owner.uploads == 0, "went on after an error");
        return 0;
    }
    const char* const word = state == CLoginSocket::LOGIN_USER_ID    ? "USER_ID"
                             : state == CLoginSocket::LOGIN_PASSWORD ? "Password"
                                                                     : ">";
    FUZZ_CHECK(bench.login.m_strReceived.empty(), "the text is searched again later");
    if (!Holds(searched, word)) {
        FUZZ_CHECK(after == state && open && timing, "the attempt changed on other words" + scene);
        FUZZ_CHECK(bench.owner.asked.empty() && bench.owner.uploads == 0 && answer.empty() &&
                       bench.owner.restores == 0 && bench.owner.lines.empty(),
                   "acted on other words");
        return 0;
    }
    if (state == CLoginSocket::LOGIN_PROMPT) {
        FUZZ_CHECK(after == CLoginSocket::LOGIN_DONE && !open && !timing &&
                       bench.owner.uploads == 1 && bench.owner.restores == 0,
                   "the command prompt did not start the upload");
        FUZZ_CHECK(bench.owner.lines == std::vector<std::string>({"", ""}), "two line ends");
        return 0;
    }
    const char* const label = state == CLoginSocket::LOGIN_USER_ID ? "User ID :" : "Password :";
    FUZZ_CHECK(bench.owner.asked == std::vector<std::string>{label}, "the prompt asked");
    FUZZ_CHECK(bench.owner.uploads == 0 && bench.owner.lines.empty(), "more than the prompt");
    if (bench.owner.answers) {
        FUZZ_CHECK(after == state + 1 && open && timing && answer == bench.owner.answer + "\r",
                   "the answer was not sent, or the login did not go on");
    } else {
        FUZZ_CHECK(after == CLoginSocket::LOGIN_FAILED && !open && !timing &&
                       bench.owner.restores == 1 && answer.empty(),
                   "a cancelled prompt did not end the attempt");
    }
    return 0;
}
