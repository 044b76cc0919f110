/*
 * Backs paint handlers with a QPainter held in the HDC. CPaintDC creates it only while the window
 * is inside its paint event and deletes it on destruction.
 */
#include "platform/PaintDC.h"

#include "platform/Wnd.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/IconHandle.h"
#include "platform/qt/QtHandles.h"

#include <QPainter>

namespace {

QPainter* PainterOf(HDC hDC) {
    return reinterpret_cast<QPainter*>(hDC);
}

} // namespace

// Draws the icon's large pixmap. A null context, as outside a paint, makes this a no-op returning
// FALSE.
BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
    QPainter* painter = PainterOf(m_hDC);
    if (painter == nullptr || hIcon == nullptr)
        return FALSE;
    painter->drawPixmap(x, y, hIcon->large);
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* pWnd) {
    // Qt lets a widget be painted only from inside its own paint event.
    auto* window = dynamic_cast<DialogWindow*>(WidgetFromHandle(pWnd ? pWnd->m_hWnd : nullptr));
    if (window != nullptr && window->isPainting())
        m_hDC = reinterpret_cast<HDC>(new QPainter(window));
}

CPaintDC::~CPaintDC() {
    delete PainterOf(m_hDC);
}
