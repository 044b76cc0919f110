/*
 * Bridges a Qt top-level widget to the CWnd attached to its handle: button clicks, dialog keys,
 * the close box, system-menu choices and paints become messages to that CWnd, and nothing is sent
 * if none is attached. Keys reach dialogKey both through the filter on each watched control and
 * through the window's own keyPressEvent when it holds the focus itself. Disabling a focused
 * control parks its focus on the window until that control is enabled again.
 */
#include "platform/qt/DialogWindow.h"

#include "platform/Menu.h"
#include "platform/Wnd.h"
#include "platform/qt/QtHandles.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

DialogWindow::DialogWindow(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags) {}

void DialogWindow::watchKeysOf(QWidget* control) {
    control->installEventFilter(this);
    for (QWidget* child : control->findChildren<QWidget*>())
        child->installEventFilter(this);
}

void DialogWindow::focusFirstTabStop() {
    // One pass round the focus chain; if no enabled, visible widget takes Tab focus, the focus
    // stays where it was.
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isEnabledTo(this) &&
            !next->isHidden()) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void DialogWindow::controlDisabling(QWidget* control) {
    QWidget* focused = focusWidget();
    // Nothing is parked unless the focus is in the control or one of its descendants.
    if (focused == nullptr || focused == this ||
        !(focused == control || control->isAncestorOf(focused)))
        return;
    // A guarded pointer: if the parked widget is deleted, controlEnabled finds nothing to restore.
    m_parkedFocus = focused;
    // The window itself takes the keys: Esc still cancels, Enter still finds the default
    // button disabled, and Space presses nothing.
    setFocus(Qt::OtherFocusReason);
}

void DialogWindow::controlEnabled(QWidget* control) {
    if (!m_parkedFocus)
        return;
    QWidget* focused = focusWidget();
    if (focused != nullptr && focused != this) {
        m_parkedFocus = nullptr; // the operator has put it elsewhere
        return;
    }
    // Enabling some other control leaves the parked focus waiting.
    if ((m_parkedFocus == control || control->isAncestorOf(m_parkedFocus)) &&
        m_parkedFocus->isEnabled()) {
        QWidget* back = m_parkedFocus;
        m_parkedFocus = nullptr;
        back->setFocus(Qt::OtherFocusReason);
    }
}

LRESULT DialogWindow::send(UINT message, WPARAM wParam, LPARAM lParam) {
    // With no CWnd attached, the message goes nowhere and 0 comes back.
    CWnd* wnd = CWnd::FromHandlePermanent(HandleFromWidget(this));
    return wnd ? wnd->SendMessage(message, wParam, lParam) : 0;
}

void DialogWindow::command(int id) {
    // The id goes in the low word, truncated to 16 bits, with BN_CLICKED in the high word; no
    // control handle is passed.
    send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

std::string DialogWindow::windowText() const {
    return ToText(windowTitle());
}

void DialogWindow::setWindowText(const std::string& text) {
    setWindowTitle(FromText(text));
}

bool DialogWindow::dialogKey(QKeyEvent* event) {
    // Dropping the keypad flag lets keypad Enter count as plain Enter.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Space && modifiers == Qt::AltModifier) {
        showSystemMenu(mapToGlobal(QPoint(0, 0)));
        return true;
    }
    // Any other modifier, as with Ctrl+Enter, leaves the key to the control.
    if (modifiers != Qt::NoModifier)
        return false;
    if (event->key() == Qt::Key_Escape) {
        command(IDCANCEL);
        return true;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Enter presses the default button only. A focused button takes Space: focus moves on by
    // itself when a button is disabled, and Enter in a busy window must not reach Exit.
    for (auto* button : findChildren<QPushButton*>()) {
        // A disabled default button swallows Enter and presses nothing.
        if (m_nDefaultId != 0 && button->property(kControlIdProperty).toInt() == m_nDefaultId) {
            if (button->isEnabled())
                button->click();
            return true;
        }
    }
    // With no default button found, Enter sends IDOK.
    command(IDOK);
    return true;
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the key from the watched control.
    if (event->type() == QEvent::KeyPress && dialogKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (!dialogKey(event))
        QWidget::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The dialog decides whether and when its window goes.
    event->ignore();
    send(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // A right-click on the bare window or a label opens the system menu; on other controls the
    // event is ignored so Qt passes it on.
    QWidget* under = childAt(event->pos());
    if (under == nullptr || qobject_cast<QLabel*>(under) != nullptr)
        showSystemMenu(event->globalPos());
    else
        event->ignore();
}

void DialogWindow::showSystemMenu(const QPoint& globalPos) {
    CWnd* wnd = CWnd::FromHandlePermanent(HandleFromWidget(this));
    CMenu* menu = wnd ? wnd->GetSystemMenu(FALSE) : nullptr;
    if (menu == nullptr)
        return;
    QMenu popup(this);
    // Each item's id rides in its action's data and comes back as the WM_SYSCOMMAND wParam.
    for (const CMenu::Item& item : menu->Items()) {
        if ((item.nFlags & MF_SEPARATOR) != 0) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(FromText(item.strText));
        action->setData(QVariant::fromValue<qulonglong>(item.nID));
        action->setEnabled((item.nFlags & (MF_GRAYED | MF_DISABLED)) == 0);
    }
    // The menu runs its own event loop, during which this window may be deleted; the guard then
    // stops the send.
    QPointer<DialogWindow> self(this);
    QAction* chosen = popup.exec(globalPos);
    if (chosen != nullptr && self)
        send(WM_SYSCOMMAND, static_cast<WPARAM>(chosen->data().toULongLong()), 0);
}

void DialogWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // isPainting is true only while the CWnd handles this WM_PAINT.
    m_bPainting = true;
    send(WM_PAINT, 0, 0);
    m_bPainting = false;
}
