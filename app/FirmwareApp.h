#pragma once
// The application: starts the socket layer, finds the firmware image and runs the main window,
// or, given a command line, runs its command on the terminal without a window.
#include "cli/CommandLine.h"
#include "platform/AfxWin.h"

class CFirmwareApp : public CWinApp {
public:
    CFirmwareApp();

    BOOL NeedsWindow(int argc, char** argv) override;
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()

private:
    BOOL LoadFirmwareImage();

    CCommandLine m_commandLine;
};

extern CFirmwareApp theApp;
