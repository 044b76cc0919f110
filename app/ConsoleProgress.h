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

private:
    bool m_bTerminal;
    bool m_bBarShown = false;
    int m_nLastQuarter = -1;
};
