/*
 * Draws upload progress on standard error: a bar redrawn in place on a terminal, or one line per
 * quarter otherwise. Line and StartOwnLine clear the bar and close an open log line first, so
 * progress and log text never mix.
 */
#include "cli/ConsoleProgress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int BAR_WIDTH = 30;

} // namespace

CConsoleProgress::CConsoleProgress()
    : m_bTerminal(isatty(STDERR_FILENO) != 0),
      m_bSharedTerminal(m_bTerminal && isatty(STDOUT_FILENO) != 0) {}

void CConsoleProgress::StartOwnLine() {
    ClearBar();
    if (m_bLogLineOpen && m_bSharedTerminal)
        std::fputc('\n', stderr);
    m_bLogLineOpen = false;
}

void CConsoleProgress::ClearBar() {
    if (!m_bBarShown)
        return;
    // A carriage return, then erase to the end of the line.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_bBarShown = false;
}

void CConsoleProgress::Line(const std::string& strText) {
    StartOwnLine();
    std::fprintf(stderr, "%s\n", strText.c_str());
    std::fflush(stderr);
    // Reset so that the next transfer's first report always prints a line.
    m_nLastQuarter = -1;
}

void CConsoleProgress::Transfer(const std::string& strAddress, const CUploadProgress& progress) {
    const unsigned long total = progress.nBlockCount;
    // For example, 37 of 148 blocks gives 25%; a total of 0 shows 0%.
    const int percent = total == 0 ? 0 : static_cast<int>(100ULL * progress.nBlocksAcked / total);
    const double seconds = static_cast<double>(progress.nElapsedMs) / 1000.0;
    if (!m_bTerminal) {
        // A line at each quarter is enough for a log file.
        const int quarter = percent / 25;
        if (quarter == m_nLastQuarter)
            return;
        m_nLastQuarter = quarter;
        std::fprintf(stderr, "%s: %3d%%  %lu bytes  %.1f s\n", strAddress.c_str(), percent,
                     static_cast<unsigned long>(progress.dwBytesAcked), seconds);
        std::fflush(stderr);
        return;
    }
    if (!m_bBarShown)
        StartOwnLine();
    char bar[BAR_WIDTH + 1];
    // At 25%, 25*30/100 gives 7 filled cells.
    const int filled = percent * BAR_WIDTH / 100;
    for (int i = 0; i < BAR_WIDTH; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    std::fprintf(stderr, "\r\033[K%s [%s] %3d%%  %lu bytes  %.1f s", strAddress.c_str(), bar,
                 percent, static_cast<unsigned long>(progress.dwBytesAcked), seconds);
    std::fflush(stderr);
    m_bBarShown = true;
}
