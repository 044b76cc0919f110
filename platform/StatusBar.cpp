/*
 * Builds a status line as a child widget under a dialog's template and forwards text, warning and
 * progress calls to it. Create attaches the widget's handle to this CWnd; every other method finds
 * the widget again from m_hWnd through LineOf, and does nothing or answers FALSE when that handle
 * is no StatusLine, as before Create.
 */
#include "platform/StatusBar.h"

#include "platform/qt/DialogBuilder.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/QtHandles.h"
#include "platform/qt/StatusLine.h"

#include <QProgressBar>

#include <algorithm>

namespace {

StatusLine* LineOf(HWND hWnd) {
    return dynamic_cast<StatusLine*>(WidgetFromHandle(hWnd));
}

} // namespace

BOOL CStatusBar::Create(CWnd* pParentWnd, int nID) {
    auto* dialog =
        pParentWnd ? qobject_cast<DialogWindow*>(WidgetFromHandle(pParentWnd->m_hWnd)) : nullptr;
    // Only a DialogWindow parent is accepted, and a second Create on an attached bar fails.
    if (dialog == nullptr || m_hWnd != nullptr)
        return FALSE;
    // The template's controls keep 5 dialog units from the window's edge; so does the line.
    auto* line = new StatusLine(dialog, DialogUnitsOf(dialog->font()).toX(5));
    line->setProperty(kControlIdProperty, nID);
    // Its height never changes, so that the window does not jump while it works.
    const int height = line->fittingHeight();
    // E.g. a 300x200 template and a 24-pixel line: the line sits at y 200, the dialog becomes
    // 300x224 and the progress bar 75 wide.
    const QSize templateSize = dialog->size();
    line->setGeometry(0, templateSize.height(), templateSize.width(), height);
    line->setFixedHeight(height);
    line->progressBar()->setFixedWidth(templateSize.width() / 4);
    dialog->setFixedSize(templateSize.width(), templateSize.height() + height);
    line->show();
    return Attach(HandleFromWidget(line));
}

void CStatusBar::SetText(LPCTSTR lpszText, BOOL bWarning) {
    if (StatusLine* line = LineOf(m_hWnd)) {
        line->setWarning(bWarning != FALSE);
        // A null text clears the line.
        line->setWindowText(lpszText ? lpszText : "");
    }
}

BOOL CStatusBar::IsWarning() const {
    const StatusLine* line = LineOf(m_hWnd);
    return line && line->warning() ? TRUE : FALSE;
}

void CStatusBar::SetProgress(UINT nPos, UINT nRange) {
    // nPos is clamped to nRange, so 12 of 10 shows a full bar at 10 of 10.
    if (StatusLine* line = LineOf(m_hWnd))
        line->setProgress(static_cast<int>(std::min(nPos, nRange)), static_cast<int>(nRange));
}

void CStatusBar::HideProgress() {
    if (StatusLine* line = LineOf(m_hWnd))
        line->hideProgress();
}

BOOL CStatusBar::IsProgressVisible() const {
    const StatusLine* line = LineOf(m_hWnd);
    return line && line->progressShown() ? TRUE : FALSE;
}

void CStatusBar::SetProgressName(LPCTSTR lpszName) {
    if (StatusLine* line = LineOf(m_hWnd))
        line->progressBar()->setAccessibleName(FromText(lpszName ? lpszName : ""));
}
