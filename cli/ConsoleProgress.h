#pragma once
// Progress and outcomes on standard error: a bar redrawn in place when it is a terminal, a few
// plain lines when it is a file or a pipe. The log text on standard output stays apart.
#include "net/SocketOwner.h"

#include <string>

class CConsoleProgress {
public:
    CConsoleProgress();

    void Line(const std::string& strText);
    void Transfer(const std::string& strAddress, const CUploadProgress& progress);
    // Before anything else goes to the terminal: a bar half drawn must not be written over.
    void ClearBar();
    // Before standard error writes anything of its own: when standard output shares its
    // terminal and the log's last line is still open, the new text starts on a line of its own.
    void StartOwnLine();
    // Whether the log written last ends in the middle of a line.
    void SetLogLineOpen(bool bOpen) { m_bLogLineOpen = bOpen; }

private:
    bool m_bTerminal;
    bool m_bSharedTerminal;
    bool m_bLogLineOpen = false;
    bool m_bBarShown = false;
    int m_nLastQuarter = -1;
};
