// Enabling and disabling a control, with its dialog told first, so that the dialog can keep
// the keyboard focus off a busy window and give it back. Apart from the rest of CWnd, which the
// dialog's own window calls.
#include "platform/Wnd.h"

#include "platform/qt/DialogWindow.h"
#include "platform/qt/QtHandles.h"

BOOL CWnd::EnableWindow(BOOL bEnable) {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    if (widget == nullptr)
        return FALSE;
    const BOOL wasDisabled = IsWindowEnabled() ? FALSE : TRUE;
    auto* dialog = qobject_cast<DialogWindow*>(widget->window());
    if (dialog == widget)
        dialog = nullptr;
    if (dialog != nullptr && !bEnable)
        dialog->controlDisabling(widget);
    widget->setEnabled(bEnable != FALSE);
    if (dialog != nullptr && bEnable)
        dialog->controlEnabled(widget);
    return wasDisabled;
}
