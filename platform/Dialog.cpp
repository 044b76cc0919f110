/*
 * Runs a template-built dialog modally. DoModal finds the template, builds a Qt window owned by
 * the parent or the main window, and sends WM_INITDIALOG. It then spins a nested QEventLoop until
 * EndDialog hides the window and exits that loop. OnOK validates through UpdateData before ending
 * with IDOK, while Cancel and the close box end with IDCANCEL. After the loop the window gets
 * WM_DESTROY and is destroyed.
 */
#include "platform/Dialog.h"

#include "platform/Resources.h"
#include "platform/WinApp.h"
#include "platform/qt/DialogBuilder.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/QtHandles.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() {
    DestroyWindow();
}

INT_PTR CDialog::DoModal() {
    // A window already attached means the dialog is open, so a second run returns -1.
    if (m_hWnd != nullptr)
        return -1;
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResource(module, MAKEINTRESOURCE(m_nIDTemplate), RT_DIALOG);
    // The resource must be exactly one DLGTEMPLATE in size; anything else counts as missing.
    if (found == nullptr || SizeofResource(module, found) != sizeof(DLGTEMPLATE))
        return -1;
    const auto* tmpl = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(module, found)));

    // A dialog without a parent is owned by the main window.
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // A dialog that is itself the main window gets no owner, so it opens centred on the screen.
    if (owner == this)
        owner = nullptr;
    DialogWindow* window =
        BuildDialogWindow(*tmpl, owner ? WidgetFromHandle(owner->m_hWnd) : nullptr);
    window->setWindowModality(Qt::ApplicationModal);
    Attach(HandleFromWidget(window));

    m_bEnded = false;
    m_nModalResult = -1;
    // WM_INITDIALOG may call EndDialog or destroy the window. The loop is then skipped, because
    // EndDialog found no loop to exit and nothing else would end it.
    const bool placeFocus = SendMessage(WM_INITDIALOG, 0, 0) != FALSE;
    if (!m_bEnded && m_hWnd != nullptr) {
        if (placeFocus)
            window->focusFirstTabStop();
        // Owned dialogs open over their owner; the main window in the middle of the screen.
        if (owner == nullptr)
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                window->move(screen->availableGeometry().center() - window->rect().center());
        window->show();
        window->raise();
        window->activateWindow();
        QEventLoop loop;
        // EndDialog exits the loop through this pointer, and it is cleared before the local loop
        // goes out of scope.
        m_pModalLoop = &loop;
        loop.exec();
        m_pModalLoop = nullptr;
    }
    if (m_hWnd != nullptr) {
        SendMessage(WM_DESTROY, 0, 0);
        DestroyWindow();
    }
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
    // EndDialog may run before the loop starts; m_bEnded then keeps DoModal from entering it.
    m_nModalResult = nResult;
    m_bEnded = true;
    if (QWidget* window = WidgetFromHandle(m_hWnd))
        window->hide();
    if (m_pModalLoop != nullptr)
        m_pModalLoop->exit(0);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_CLOSE:
        // A dialog's close box is its Cancel.
        return SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}
