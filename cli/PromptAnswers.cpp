#include "cli/PromptAnswers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

void StripLineEnd(std::string& line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
}

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The signal that ended the prompt, for the reading loop.
volatile sig_atomic_t g_nPromptSignal = 0;

// Without SA_RESTART: the read in progress returns, and the prompt gives up.
void NotePromptSignal(int nSignal) {
    g_nPromptSignal = nSignal;
}

// Asks with the label and reads one line typed on the terminal; false at end of input or when
// a signal came. Echo goes off before the label shows, so that nothing typed once it shows is
// echoed or dropped. Ctrl+C must neither leave the operator's terminal without echo nor go
// unheard: once the terminal is as it was, the signal goes on to whoever handled it before.
bool ReadTerminalLine(const std::string& strLabel, bool bEcho, std::string& strLine) {
    termios saved{};
    const bool bHideEcho = !bEcho && tcgetattr(STDIN_FILENO, &saved) == 0;
    struct sigaction previous[std::size(STOP_SIGNALS)] = {};
    g_nPromptSignal = 0;
    struct sigaction note {};
    note.sa_handler = NotePromptSignal;
    sigemptyset(&note.sa_mask);
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        sigaction(STOP_SIGNALS[i], &note, &previous[i]);
    if (bHideEcho) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fprintf(stderr, "%s ", strLabel.c_str());
    std::fflush(stderr);
    strLine.clear();
    bool bGot = false;
    while (g_nPromptSignal == 0) {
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
    if (bHideEcho)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    for (std::size_t i = 0; i < std::size(STOP_SIGNALS); ++i)
        sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
    if (const int nSignal = g_nPromptSignal; nSignal != 0) {
        strLine.clear();
        raise(nSignal);
        return false;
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
    const int nFd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (nFd < 0) {
        strWhy = "cannot read the password file " + strPath + ": " + std::strerror(errno);
        return false;
    }
    struct stat file {};
    const bool bShared = fstat(nFd, &file) == 0 && S_ISREG(file.st_mode) &&
                         (file.st_mode & (S_IRGRP | S_IROTH)) != 0;
    // Only the first line is wanted: /dev/zero or a huge file is never read whole.
    std::string line;
    bool bEnded = false;
    char buffer[512];
    while (!bEnded && line.size() <= MAX_PASSWORD_LINE) {
        const ssize_t nRead = read(nFd, buffer, sizeof buffer);
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead < 0) {
            strWhy = "cannot read the password file " + strPath + ": " + std::strerror(errno);
            close(nFd);
            return false;
        }
        if (nRead == 0)
            break;
        const auto nLength = static_cast<std::size_t>(nRead);
        const char* end = static_cast<const char*>(std::memchr(buffer, '\n', nLength));
        bEnded = end != nullptr;
        line.append(buffer, bEnded ? static_cast<std::size_t>(end - buffer) : nLength);
    }
    close(nFd);
    StripLineEnd(line);
    if (line.size() > MAX_PASSWORD_LINE) {
        strWhy = "the password file " + strPath + " has a first line longer than " +
                 std::to_string(MAX_PASSWORD_LINE) + " bytes: not a password";
        return false;
    }
    if (line.empty()) {
        strWhy = "the password file " + strPath + " holds no password on its first line";
        return false;
    }
    if (bShared) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(file.st_mode & 07777));
        m_strWarning = "the password file " + strPath + " can be read by other users (mode " +
                       mode + "): chmod 600 " + strPath;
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
