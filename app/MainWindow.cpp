#include "app/FirmwareApp.h"

#include "platform/AfxWin.h"
#include "res/resource.h"
#include "ui/FirmwareDlg.h"

BOOL CFirmwareApp::RunMainWindow() {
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
