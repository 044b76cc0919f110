#include "app/FirmwareApp.h"

#include "app/FirmwareImage.h"
#include "ui/FirmwareDlg.h"
#include "ui/resource.h"

BEGIN_MESSAGE_MAP(CFirmwareApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CFirmwareApp theApp;

CFirmwareApp::CFirmwareApp() = default;

BOOL CFirmwareApp::InitInstance() {
    if (!AfxSocketInit()) {
        AfxMessageBox(IDP_SOCKETS_INIT_FAILED, MB_OK);
        return FALSE;
    }

    // AfxEnableControlContainer: the dialogs host no embedded controls, so there is none.
    // Enable3dControlsStatic: controls take the desktop style's look on their own.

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

    CFirmwareDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return FALSE;
}
