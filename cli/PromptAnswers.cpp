#include "cli/PromptAnswers.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

void StripLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

// The terminal's mode while a password is typed without echo, for the signal handler.
termios g_echoingMode;
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Ctrl+C at the password prompt must not leave the operator's terminal without echo.
void RestoreEchoAndStop(int nSignal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_echoingMode);
    signal(nSignal, SIG_DFL);
    raise(nSignal);
}

// Asks with the label and reads one line typed on the terminal; false at end of input. Echo
// goes off before the label shows, so that nothing typed once it shows is echoed or dropped.
bool ReadTerminalLine(const std::string& strLabel, bool bEcho, std::string& strLine) {
    termios saved{};
    const bool bHideEcho = !bEcho && tcgetattr(STDIN_FILENO, &saved) == 0;
    struct sigaction previous[std::size(STOP_SIGNALS)] = {};
    if (bHideEcho) {
        g_echoingMode = saved;
        struct sigaction restore {};
        restore.sa_handler = RestoreEchoAndStop;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
            sigaction(STOP_SIGNALS[i], &restore, &previous[i]);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fprintf(stderr, "%s ", strLabel.c_str());
    std::fflush(stderr);
    strLine.clear();
    bool bGot = false;
    for (;;) {
        char c = 0;
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bGot = true;
        if (c == '\n')
            break;
        strLine += c;
    }
    if (bHideEcho) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
            sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
    }
    StripLineEnd(strLine);
    return bGot;
}

} // namespace

void CPromptAnswers::SetUser(const std::string& strUser) {
    m_bUser = true;
    m_strUser = strUser;
}

void CPromptAnswers::SetPassword(const std::string& strPassword) {
    m_bPassword = true;
    m_strPassword = strPassword;
}

bool CPromptAnswers::ReadPasswordFile(const std::string& strPath, std::string& strWhy) {
    std::ifstream file(strPath, std::ios::binary);
    std::string line;
    if (!file || (!std::getline(file, line) && !file.eof())) {
        strWhy = "cannot read the password file " + strPath + ": " + std::strerror(errno);
        return false;
    }
    StripLineEnd(line);
    if (line.empty()) {
        strWhy = "the password file " + strPath + " holds no password on its first line";
        return false;
    }
    SetPassword(line);
    return true;
}

bool CPromptAnswers::TakePasswordFromEnvironment(std::string& strWhy) {
    if (m_bPassword)
        return true;
    const char* pPassword = std::getenv("MOVARAN_PASSWORD");
    if (pPassword == nullptr)
        return true;
    if (*pPassword == '\0') {
        strWhy = "MOVARAN_PASSWORD is set but empty";
        return false;
    }
    SetPassword(pPassword);
    return true;
}

void CPromptAnswers::AskMissing() {
    for (const bool bPassword : {false, true}) {
        const char* label = bPassword ? PROMPT_PASSWORD : PROMPT_USER_ID;
        if (Given(label))
            continue;
        std::string answer;
        std::string why;
        if (!Answer(label, answer, why)) {
            (bPassword ? m_strPasswordWhy : m_strUserWhy) = why;
            // The login stops at the first prompt left unanswered: the next is never asked.
            return;
        }
        if (bPassword)
            SetPassword(answer);
        else
            SetUser(answer);
    }
}

bool CPromptAnswers::Given(const std::string& strLabel) const {
    return strLabel == PROMPT_PASSWORD ? m_bPassword : m_bUser;
}

bool CPromptAnswers::Answer(const std::string& strLabel, std::string& strAnswer,
                            std::string& strWhy) const {
    const bool bPassword = strLabel == PROMPT_PASSWORD;
    if (Given(strLabel)) {
        strAnswer = bPassword ? m_strPassword : m_strUser;
        return true;
    }
    // Asked once already, and not answered.
    if (const std::string& why = bPassword ? m_strPasswordWhy : m_strUserWhy; !why.empty()) {
        strWhy = why;
        return false;
    }
    if (isatty(STDIN_FILENO) == 0) {
        strWhy = "the router asked \"" + strLabel + "\", and there is no terminal to ask on (" +
                 (bPassword ? "give --password-file or MOVARAN_PASSWORD" : "give --user") + ")";
        return false;
    }
    if (!ReadTerminalLine(strLabel, !bPassword, strAnswer)) {
        std::fputc('\n', stderr);
        strWhy = "no answer was given to \"" + strLabel + "\"";
        return false;
    }
    return true;
}
