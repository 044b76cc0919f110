#include "app/FirmwareApp.h"

#include "cli/ConsoleRun.h"

// Built without windows: a run without a command is refused as a bad argument is, with the
// usage line and status 2.
BOOL CFirmwareApp::RunMainWindow() {
    CCommandLine refused;
    refused.m_eCommand = ECommand::Invalid;
    refused.m_strError = "this build has no window: give it a command (movaran --help)";
    RunCommandLine(refused, [] { return false; });
    return FALSE;
}
