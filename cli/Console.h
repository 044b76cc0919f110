#pragma once
// The terminal of an update or a search, the only writer of standard output and standard error
// while it runs. The routers' log text goes to standard output, as the window's log shows it:
// alone for a single router; with many, each line starts with its router's address and a
// router's unfinished line is ended before another router's text begins. Progress and outcomes
// go to standard error: on a terminal, one live line per router in progress and a line of
// totals, redrawn in place; otherwise plain lines.
#include "cli/LiveLines.h"
#include "net/UploadReport.h"

#include <map>
#include <string>

class CConsole {
public:
    // bPrefixLog: more than one router shares standard output.
    explicit CConsole(bool bPrefixLog);
    CConsole(const CConsole&) = delete;
    CConsole& operator=(const CConsole&) = delete;

    // Standard output: router text, or a line of the program's, as the log has it.
    void Log(const std::string& strAddress, const std::string& strText);
    // Ends the router's unfinished log line, if it has one and lines are prefixed.
    void EndLog(const std::string& strAddress);
    // Standard output: a line that is not log text (an address found by a search).
    void Output(const std::string& strLine);

    // Standard error: a line of its own.
    void Line(const std::string& strText);
    // Standard error: text as it is, a search's log.
    void Err(const std::string& strText);
    // Standard error, on a terminal only: how a router stands now.
    void Status(const std::string& strAddress, const std::string& strStatus);
    // The transfer's progress: a live bar on a terminal, a line at each quarter otherwise (and
    // now and then while blocks are sent again); either says how many were.
    void Transfer(const std::string& strAddress, const CUploadProgress& progress);
    // The router's live line goes.
    void Remove(const std::string& strAddress);
    // The last live line, under the routers' (empty: none).
    void Totals(const std::string& strTotals);
    // Before anything is written past the console, and at the end: no live line is left.
    void ClearLive();

private:
    // Before standard error writes: a shared terminal's open log line is ended first.
    void StartOwnLine();
    void WriteOut(const std::string& strText);
    void Redraw(bool bNow);

    const bool m_bPrefixLog;
    const bool m_bLogToTerminal;
    const bool m_bProgressToTerminal;
    const bool m_bSharedTerminal;
    // The router whose log line on standard output is not finished ("" for none).
    std::string m_strOpenLine;
    bool m_bLineOpen = false;
    CLiveLines m_live;
    // Per router, what its last plain progress line told.
    struct CPlainLine {
        int nQuarter = -1;
        UINT nResends = 0;
        ULONGLONG nElapsedMs = 0;
    };
    std::map<std::string, CPlainLine> m_lastPlain;
    ULONGLONG m_nLastDrawTick = 0;
};
