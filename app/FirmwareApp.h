#pragma once
// The application: starts the socket layer, finds the firmware image and runs the main window,
// or, given a command line, runs its command on the terminal without a window.
#include "cli/CommandLine.h"
#include "platform/Resources.h"
#include "platform/WinApp.h"

class CFirmwareApp : public CWinApp {
public:
    CFirmwareApp();

    BOOL NeedsWindow(int argc, char** argv) override;
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()

private:
    BOOL LoadFirmwareImage();
    // The main window, in a build with windows; without them, a plain refusal (status 2).
    BOOL RunMainWindow();

    CCommandLine m_commandLine;
};

extern CFirmwareApp theApp;
