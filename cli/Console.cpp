#include "cli/Console.h"

#include "cli/TerminalText.h"
#include "platform/TickCount.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int BAR_WIDTH = 30;
// Live lines are for eyes: ten redraws a second are plenty, whatever the routers report.
constexpr ULONGLONG REDRAW_MS = 100;
// Without a terminal, resends are told at most this often between the quarters' lines.
constexpr ULONGLONG RESEND_LINE_MS = 10000;

// "  3 resent", or nothing while none was.
std::string Resends(const CUploadProgress& progress) {
    return progress.nResends == 0 ? std::string()
                                  : "  " + std::to_string(progress.nResends) + " resent";
}

int Percent(const CUploadProgress& progress) {
    return progress.nBlockCount == 0
               ? 0
               : static_cast<int>(100ULL * progress.nBlocksAcked / progress.nBlockCount);
}

std::string Bar(const std::string& strAddress, const CUploadProgress& progress) {
    const int percent = Percent(progress);
    char bar[BAR_WIDTH + 1];
    const int filled = percent * BAR_WIDTH / 100;
    for (int i = 0; i < BAR_WIDTH; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    char text[160];
    std::snprintf(text, sizeof text, "%s [%s] %3d%%  %lu bytes  %.1f s", strAddress.c_str(), bar,
                  percent, static_cast<unsigned long>(progress.dwBytesAcked),
                  static_cast<double>(progress.nElapsedMs) / 1000.0);
    return text + Resends(progress);
}

void WriteErr(const std::string& strText) {
    std::fwrite(strText.data(), 1, strText.size(), stderr);
    std::fflush(stderr);
}

} // namespace

CConsole::CConsole(bool bPrefixLog)
    : m_bPrefixLog(bPrefixLog), m_bLogToTerminal(isatty(STDOUT_FILENO) != 0),
      m_bProgressToTerminal(isatty(STDERR_FILENO) != 0),
      m_bSharedTerminal(m_bLogToTerminal && m_bProgressToTerminal) {}

void CConsole::WriteOut(const std::string& strText) {
    if (m_bSharedTerminal)
        WriteErr(m_live.Erase());
    std::fwrite(strText.data(), 1, strText.size(), stdout);
    std::fflush(stdout);
    // A single router's bar comes back with its next progress, as the log's line allows.
    if (m_bPrefixLog && m_bSharedTerminal && !m_live.Empty()) {
        // The live lines go back under the log, on a line of their own.
        if (m_bLineOpen) {
            std::fputc('\n', stderr);
            m_bLineOpen = false;
            m_strOpenLine.clear();
        }
        Redraw(true);
    }
}

void CConsole::Log(const std::string& strAddress, const std::string& strText) {
    if (strText.empty())
        return;
    const std::string shown = m_bLogToTerminal ? EscapeForTerminal(strText) : strText;
    if (!m_bPrefixLog) {
        WriteOut(shown);
        m_bLineOpen = shown.back() != '\n';
        return;
    }
    std::string out;
    if (m_bLineOpen && m_strOpenLine != strAddress) {
        out += "\r\n";
        m_bLineOpen = false;
    }
    const std::string prefix = strAddress + ": ";
    std::size_t at = 0;
    while (at < shown.size()) {
        const std::size_t end = shown.find('\n', at);
        const std::size_t next = end == std::string::npos ? shown.size() : end + 1;
        if (!m_bLineOpen)
            out += prefix;
        out.append(shown, at, next - at);
        m_bLineOpen = end == std::string::npos;
        at = next;
    }
    m_strOpenLine = m_bLineOpen ? strAddress : std::string();
    WriteOut(out);
}

void CConsole::EndLog(const std::string& strAddress) {
    if (m_bPrefixLog && m_bLineOpen && m_strOpenLine == strAddress) {
        m_bLineOpen = false;
        m_strOpenLine.clear();
        WriteOut("\r\n");
    }
}

void CConsole::Output(const std::string& strLine) {
    WriteOut(strLine + "\n");
    m_bLineOpen = false;
}

void CConsole::StartOwnLine() {
    WriteErr(m_live.Erase());
    if (m_bLineOpen && m_bSharedTerminal) {
        std::fputc('\n', stderr);
        // The router's line goes on under a prefix of its own.
        m_bLineOpen = false;
        m_strOpenLine.clear();
    }
}

void CConsole::Line(const std::string& strText) {
    StartOwnLine();
    WriteErr(strText + "\n");
    Redraw(true);
}

void CConsole::Err(const std::string& strText) {
    StartOwnLine();
    WriteErr(strText);
}

void CConsole::Status(const std::string& strAddress, const std::string& strStatus) {
    // A single router's log says as much.
    if (!m_bProgressToTerminal || !m_bPrefixLog)
        return;
    m_live.Set(strAddress, strAddress + "  " + strStatus);
    Redraw(false);
}

void CConsole::Transfer(const std::string& strAddress, const CUploadProgress& progress) {
    if (!m_bProgressToTerminal) {
        // A line at each quarter is enough for a log file, and one now and then while blocks
        // are being sent again, so that a lossy link does not pass for a slow router.
        const int quarter = Percent(progress) / 25;
        auto [last, added] = m_lastPlain.try_emplace(strAddress);
        const bool bResent = progress.nResends > last->second.nResends &&
                             progress.nElapsedMs >= last->second.nElapsedMs + RESEND_LINE_MS;
        if (last->second.nQuarter == quarter && !bResent)
            return;
        last->second = {quarter, progress.nResends, progress.nElapsedMs};
        char text[160];
        std::snprintf(text, sizeof text, "%s: %3d%%  %lu bytes  %.1f s", strAddress.c_str(),
                      Percent(progress), static_cast<unsigned long>(progress.dwBytesAcked),
                      static_cast<double>(progress.nElapsedMs) / 1000.0);
        Line(text + Resends(progress));
        return;
    }
    m_live.Set(strAddress, Bar(strAddress, progress));
    Redraw(progress.nBlocksAcked == progress.nBlockCount);
}

void CConsole::Remove(const std::string& strAddress) {
    m_lastPlain.erase(strAddress);
    if (!m_bProgressToTerminal)
        return;
    m_live.Remove(strAddress);
    Redraw(true);
}

void CConsole::Totals(const std::string& strTotals) {
    if (!m_bProgressToTerminal)
        return;
    m_live.SetLast(strTotals);
    Redraw(false);
}

void CConsole::ClearLive() {
    WriteErr(m_live.Erase());
    m_live = CLiveLines();
}

void CConsole::Redraw(bool bNow) {
    if (!m_bProgressToTerminal)
        return;
    const ULONGLONG now = GetTickCount64();
    if (!bNow && now - m_nLastDrawTick < REDRAW_MS)
        return;
    m_nLastDrawTick = now;
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        size.ws_col = 80;
        size.ws_row = 24;
    }
    std::string text = m_live.Erase();
    // Above the live lines, an open log line of the same terminal stays as it is.
    if (m_bLineOpen && m_bSharedTerminal && !m_live.Empty()) {
        text += '\n';
        m_bLineOpen = false;
        m_strOpenLine.clear();
    }
    // Room is left for the log above.
    text += m_live.Draw(size.ws_col, std::max(2, size.ws_row / 2));
    WriteErr(text);
}
