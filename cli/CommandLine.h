#pragma once
// The program's command line: with no arguments the window runs; otherwise one of the commands
// below runs on the core event loop alone. Every option is declared once, in CommandLine.cpp,
// and the help, the parsing and the defaults all come from that declaration.
#include "platform/WinTypes.h"

#include <string>
#include <vector>

enum class ECommand : BYTE {
    Window,  // no arguments: the main window, as always
    Help,    // --help
    Version, // --version
    Search,  // search
    Update,  // update ADDRESS...
    Invalid, // a bad argument: m_strError says which
};

struct CCommandLine {
    ECommand m_eCommand = ECommand::Window;
    std::string m_strError;

    // update
    std::vector<std::string> m_addressTexts;
    std::vector<DWORD> m_addresses; // host byte order, in the order given
    bool m_bUser = false;
    std::string m_strUser;
    std::string m_strPasswordFile;
    std::string m_strSummaryJson;
    int m_nStallTimeoutS = 60;
};

CCommandLine ParseCommandLine(int argc, const char* const argv[]);

// "Usage: movaran ..." on one line.
std::string CommandLineUsage();
// What the program does, its commands and all their options.
std::string CommandLineHelp();
