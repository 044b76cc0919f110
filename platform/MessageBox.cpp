/*
 * Shows a modal Qt message box titled with the application name and owned by the main window. It
 * maps nType's icon and button bits to Qt, and the pressed button back to IDOK, IDYES, IDNO or
 * IDCANCEL. The resource form loads its text first.
 */
#include "platform/MessageBox.h"

#include "platform/StringTable.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "platform/qt/QtHandles.h"

#include <QApplication>
#include <QMessageBox>

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT) {
    // With no application object no box can be shown, and 0 matches no button code.
    if (QApplication::instance() == nullptr)
        return 0;
    QMessageBox::Icon icon = QMessageBox::Warning;
    // The masks 0xF0 and 0x0F pick the icon and button groups; unlisted values keep a warning icon
    // and OK alone.
    switch (nType & 0xF0) {
    case MB_ICONERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (nType & 0x0F) {
    case MB_OKCANCEL:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MB_YESNOCANCEL:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MB_YESNO:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    default:
        break;
    }
    CWnd* owner = AfxGetMainWnd();
    QMessageBox box(icon, FromText(AfxGetAppName()), FromText(lpszText ? lpszText : ""), buttons,
                    owner ? WidgetFromHandle(owner->m_hWnd) : nullptr);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    // Cancel and any other result map to IDCANCEL.
    default:
        return IDCANCEL;
    }
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString text;
    AfxLoadString(nIDPrompt, text);
    return AfxMessageBox(text, nType, nIDHelp);
}
