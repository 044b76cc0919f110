#pragma once
// The program's command line: with no arguments the window runs; otherwise one of the commands
// below runs on the core event loop alone. Every option is declared once, in CommandLine.cpp,
// and the help, the parsing and the defaults all come from that declaration.
#include "net/RetransmitTimeout.h"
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

    // search
    bool m_bAll = false;

    // search and update: empty for every interface
    std::string m_strInterface;

    // update
    std::vector<std::string> m_addressTexts; // as given, checked to be dotted IPv4 addresses
    std::string m_strTargets;                // a file of addresses, "-" for standard input
    int m_nJobs = 1;
    int m_nMaxFailures = 0; // 0: no limit
    bool m_bUser = false;
    std::string m_strUser;
    std::string m_strPasswordFile;
    std::string m_strSummaryJson;
    std::string m_strLogDir;
    int m_nStallTimeoutS = 60;
    ERetransmit m_eRetransmit = ERetransmit::Fixed;
    // The window to wait in for each finished router to come back from its restart; 0: none.
    UINT m_nWaitBackS = 0;
    // Routers the summary at m_strSummaryJson shows finished with this image are not updated.
    bool m_bResume = false;
};

// --wait-back without a value.
inline constexpr UINT DEFAULT_WAIT_BACK_S = 300;

// The retransmission interval the upload asks the router for: a stall timeout no longer than
// it would give a transfer up on its first lost block.
inline constexpr int RETRANSMISSION_S = 10;

CCommandLine ParseCommandLine(int argc, const char* const argv[]);

// "Usage: movaran ..." on one line.
std::string CommandLineUsage();
// What the program does, its commands and all their options.
std::string CommandLineHelp();
