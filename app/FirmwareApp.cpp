/*
 * Decides at start-up between running a command on the terminal and running the main window, and
 * loads the embedded firmware image for either path. NeedsWindow parses the command line into
 * m_commandLine, and InitInstance reads that field, so NeedsWindow has to run first. A command
 * gets a loader callback, so the image is loaded only if the command asks for it.
 * LoadFirmwareImage fills the shared image pointer and size once; later calls leave them
 * unchanged.
 */
#include "app/FirmwareApp.h"

#include "cli/ConsoleRun.h"
#include "res/FirmwareImage.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CFirmwareApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CFirmwareApp theApp;

CFirmwareApp::CFirmwareApp() = default;

BOOL CFirmwareApp::NeedsWindow(int argc, char** argv) {
    m_commandLine = ParseCommandLine(argc, argv);
    return m_commandLine.m_eCommand == ECommand::Window;
}

BOOL CFirmwareApp::InitInstance() {
    if (m_commandLine.m_eCommand != ECommand::Window) {
        // Returning FALSE from InitInstance ends the application without entering a message loop,
        // once the command has run.
        RunCommandLine(m_commandLine, [this] { return LoadFirmwareImage() != FALSE; });
        return FALSE;
    }
    return RunMainWindow();
}

BOOL CFirmwareApp::LoadFirmwareImage() {
    HINSTANCE hInstance = AfxGetResourceHandle();
    if (hInstance == nullptr)
        return FALSE;
    HRSRC hFirmware = FindResource(hInstance, MAKEINTRESOURCE(IDR_FIRMWARE), "FIRMWARE");
    if (hFirmware == nullptr)
        return FALSE;
    // The resource is looked up on every call, but it is loaded and locked only while the pointer
    // is still null, so a second call keeps the first pointer and size.
    if (g_pFirmwareImage == nullptr) {
        HGLOBAL hLoaded = LoadResource(hInstance, hFirmware);
        if (hLoaded == nullptr)
            return FALSE;
        g_pFirmwareImage = static_cast<const BYTE*>(LockResource(hLoaded));
        g_nFirmwareSize = SizeofResource(hInstance, hFirmware);
    }
    return TRUE;
}
