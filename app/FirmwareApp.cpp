#include "app/FirmwareApp.h"

#include "app/ConsoleOwner.h"
#include "app/FirmwareIdentity.h"
#include "app/FirmwareImage.h"
#include "app/PromptAnswers.h"
#include "ui/FirmwareDlg.h"
#include "ui/resource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_ARGUMENT = 2;

void PrintBadArgument(const std::string& strError) {
    std::fprintf(stderr, "movaran: %s\n%s\n", strError.c_str(), CommandLineUsage().c_str());
}

void PrintVersion() {
    const CFirmwareIdentity& image = GetFirmwareIdentity();
    std::printf("movaran %s\n", MOVARAN_VERSION);
    std::printf("Firmware image: %lu bytes, SHA-256 %s\n", static_cast<unsigned long>(image.nSize),
                image.strSha256.c_str());
    std::printf("%s\n", image.bTestImage
                            ? "This is the generated test image, not firmware: never write it to "
                              "a device."
                            : "This is the image the program was built with, not the test image.");
}

} // namespace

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
    if (m_commandLine.m_eCommand != ECommand::Window)
        return RunCommandLine();

    if (!AfxSocketInit()) {
        AfxMessageBox(IDP_SOCKETS_INIT_FAILED, MB_OK);
        return FALSE;
    }

    // AfxEnableControlContainer: the dialogs host no embedded controls, so there is none.
    // Enable3dControlsStatic: controls take the desktop style's look on their own.

    if (!LoadFirmwareImage())
        return FALSE;

    CFirmwareDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}

BOOL CFirmwareApp::LoadFirmwareImage() {
    HINSTANCE hInstance = AfxGetResourceHandle();
    if (hInstance == nullptr)
        return FALSE;
    HRSRC hFirmware = FindResource(hInstance, MAKEINTRESOURCE(IDR_FIRMWARE), "FIRMWARE");
    if (hFirmware == nullptr)
        return FALSE;
    if (g_pFirmwareImage == nullptr) {
        HGLOBAL hLoaded = LoadResource(hInstance, hFirmware);
        if (hLoaded == nullptr)
            return FALSE;
        g_pFirmwareImage = static_cast<const BYTE*>(LockResource(hLoaded));
        g_nFirmwareSize = SizeofResource(hInstance, hFirmware);
    }
    return TRUE;
}

BOOL CFirmwareApp::RunCommandLine() {
    switch (m_commandLine.m_eCommand) {
    case ECommand::Invalid:
        PrintBadArgument(m_commandLine.m_strError);
        PostQuitMessage(EXIT_BAD_ARGUMENT);
        return FALSE;
    case ECommand::Help:
        std::printf("%s", CommandLineHelp().c_str());
        return FALSE;
    default:
        break;
    }

    CPromptAnswers answers;
    if (m_commandLine.m_eCommand == ECommand::Update) {
        if (m_commandLine.m_bUser)
            answers.SetUser(m_commandLine.m_strUser);
        std::string why;
        if (!m_commandLine.m_strPasswordFile.empty() &&
            !answers.ReadPasswordFile(m_commandLine.m_strPasswordFile, why)) {
            PrintBadArgument(why);
            PostQuitMessage(EXIT_BAD_ARGUMENT);
            return FALSE;
        }
        answers.TakePasswordFromEnvironment();
        // Better to learn it now than after every router has been updated.
        if (!m_commandLine.m_strSummaryJson.empty() &&
            !std::ofstream(m_commandLine.m_strSummaryJson, std::ios::app)) {
            PrintBadArgument("cannot write the summary to " + m_commandLine.m_strSummaryJson +
                             ": " + std::strerror(errno));
            PostQuitMessage(EXIT_BAD_ARGUMENT);
            return FALSE;
        }
    }

    if (!LoadFirmwareImage()) {
        std::fprintf(stderr, "movaran: the firmware image is missing from the program\n");
        PostQuitMessage(EXIT_FAILED);
        return FALSE;
    }
    if (m_commandLine.m_eCommand == ECommand::Version) {
        PrintVersion();
        return FALSE;
    }
    if (!AfxSocketInit()) {
        std::fprintf(stderr, "movaran: the socket layer could not be started\n");
        PostQuitMessage(EXIT_FAILED);
        return FALSE;
    }
    if (m_commandLine.m_eCommand == ECommand::Update && GetFirmwareIdentity().bTestImage)
        std::fprintf(stderr, "movaran: this build carries the generated test image, not "
                             "firmware: never write it to a device\n");

    // The owner lives as long as its event loop, as the window does in DoModal.
    CConsoleOwner owner(m_commandLine, answers);
    const bool bStarted =
        m_commandLine.m_eCommand == ECommand::Search ? owner.StartSearch() : owner.StartUpdate();
    if (!bStarted) {
        PostQuitMessage(EXIT_FAILED);
        return FALSE;
    }
    Run();
    return FALSE;
}
