#include "platform/Wnd.h"

#include "platform/DataExchange.h"
#include "platform/Menu.h"
#include "platform/WinApp.h"
#include "platform/qt/Accessibility.h"
#include "platform/qt/IconHandle.h"
#include "platform/qt/QtHandles.h"
#include "platform/qt/RedrawPacer.h"
#include "platform/qt/WindowControl.h"

#include <QWindow>

#include <memory>
#include <unordered_map>

namespace {

// Which object stands for which window. Objects made by FromHandle belong to the map and go
// with their window.
struct Binding {
    // The object that answers for the widget; when owned is set, it points at that same object.
    CWnd* wnd = nullptr;
    std::unique_ptr<CWnd> owned;
    // Kept so that an explicit unbind can drop the handler, and a later destruction of the widget
    // finds nothing to do.
    QMetaObject::Connection destroyed;
};

std::unordered_map<QWidget*, Binding>& HandleMap() {
    // Never destroyed: the process may end by exit() from inside an event loop, with windows
    // still bound, and each object that goes then looks itself up here.
    static auto* map = new std::unordered_map<QWidget*, Binding>;
    return *map;
}

void Unbind(QWidget* widget) {
    auto& map = HandleMap();
    auto found = map.find(widget);
    if (found == map.end())
        return;
    Binding binding = std::move(found->second);
    map.erase(found);
    QObject::disconnect(binding.destroyed);
    binding.wnd->m_hWnd = nullptr;
}

// Callers bind only widgets not yet in the map: FromHandle checks first, and Attach unbinds first.
// The lambda uses the widget pointer only as a map key.
void Bind(QWidget* widget, CWnd* wnd, std::unique_ptr<CWnd> owned) {
    wnd->m_hWnd = HandleFromWidget(widget);
    Binding binding{wnd, std::move(owned), {}};
    binding.destroyed = QObject::connect(widget, &QObject::destroyed, [widget] { Unbind(widget); });
    HandleMap()[widget] = std::move(binding);
}

// Icons live on the widget as a quintptr property; an unset property converts to 0, which gives a
// null HICON.
HICON IconProperty(QWidget* widget, const char* name) {
    return reinterpret_cast<HICON>(widget->property(name).value<quintptr>());
}

} // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Clears the application's main-window pointer so it cannot point at a destroyed object, then
// unbinds; the widget itself is left alive.
CWnd::~CWnd() {
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;
    Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto& map = HandleMap();
    auto found = map.find(WidgetFromHandle(hWnd));
    return found == map.end() || found->second.owned ? nullptr : found->second.wnd;
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    QWidget* widget = WidgetFromHandle(hWnd);
    if (widget == nullptr)
        return nullptr;
    auto& map = HandleMap();
    if (auto found = map.find(widget); found != map.end())
        return found->second.wnd;
    auto owned = std::make_unique<CWnd>();
    CWnd* wnd = owned.get();
    Bind(widget, wnd, std::move(owned));
    return wnd;
}

// Fails when this object is already bound, when the handle has no widget, or when another attached
// object holds the widget.
BOOL CWnd::Attach(HWND hWndNew) {
    QWidget* widget = WidgetFromHandle(hWndNew);
    if (m_hWnd != nullptr || widget == nullptr)
        return FALSE;
    auto& map = HandleMap();
    if (auto found = map.find(widget); found != map.end()) {
        // A stand-in object made by FromHandle gives way; another attached object does not.
        if (!found->second.owned)
            return FALSE;
        Unbind(widget);
    }
    Bind(widget, this, nullptr);
    return TRUE;
}

// Returns the previous handle, or null when nothing was bound; the widget itself stays alive.
HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd != nullptr)
        Unbind(WidgetFromHandle(hWnd));
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    CWnd* item = pParent ? pParent->GetDlgItem(static_cast<int>(nID)) : nullptr;
    return item ? Attach(item->m_hWnd) : FALSE;
}

// The control ID is read from the kControlIdProperty property; windows without one give 0.
int CWnd::GetDlgCtrlID() const {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    return widget ? widget->property(kControlIdProperty).toInt() : 0;
}

// Searches all descendants but accepts only those whose top-level window is this one, so a nested
// top-level window's controls with the same ID are skipped. The first match in findChildren order
// wins.
CWnd* CWnd::GetDlgItem(int nID) const {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    if (widget == nullptr)
        return nullptr;
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        const QVariant id = child->property(kControlIdProperty);
        if (id.isValid() && id.toInt() == nID && child->window() == widget)
            return FromHandle(HandleFromWidget(child));
    }
    return nullptr;
}

// WA_ForceDisabled is set only by setEnabled(false) on this widget itself, unlike isEnabled, which
// also turns false under a disabled parent.
BOOL CWnd::IsWindowEnabled() const {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    // The window's own state, whatever its parent's.
    return widget && !widget->testAttribute(Qt::WA_ForceDisabled) ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    return widget && widget->isVisible() ? TRUE : FALSE;
}

// WindowControl widgets keep their own text; other widgets show it as their title. Null text
// counts as empty.
void CWnd::SetWindowText(LPCTSTR lpszString) {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    const std::string text = lpszString ? lpszString : "";
    if (auto* control = dynamic_cast<WindowControl*>(widget))
        control->setWindowText(text);
    else if (widget != nullptr)
        widget->setWindowTitle(FromText(text));
}

void CWnd::PaceRedraw(UINT nMaxLagMs) {
    if (QWidget* widget = WidgetFromHandle(m_hWnd))
        RedrawPacer::of(widget)->pace(static_cast<int>(nMaxLagMs));
}

// The flag is set before the name, so a label no longer overrides what the program chose, even an
// empty name.
void CWnd::SetAccessibleName(LPCTSTR lpszName) {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    if (widget == nullptr)
        return;
    widget->setProperty(kNamedByProgramProperty, true);
    SetAccessibleNameOf(widget, FromText(lpszName ? lpszName : ""));
}

// A window without a widget reads as an empty string.
void CWnd::GetWindowText(CString& rString) const {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    if (auto* control = dynamic_cast<WindowControl*>(widget))
        rString = control->windowText();
    else
        rString = widget ? ToText(widget->windowTitle()) : CString();
}

// Controls report their length directly; for other widgets, the title is converted and measured.
int CWnd::GetWindowTextLength() const {
    if (auto* control = dynamic_cast<WindowControl*>(WidgetFromHandle(m_hWnd)))
        return static_cast<int>(control->windowTextLength());
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

BOOL CWnd::IsIconic() const {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    return widget && widget->isMinimized() ? TRUE : FALSE;
}

// The rectangle is always zeroed first, so a window without a widget reports an empty rectangle,
// and left and top stay 0.
void CWnd::GetClientRect(LPRECT lpRect) const {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    *lpRect = RECT{};
    if (widget != nullptr) {
        lpRect->right = widget->width();
        lpRect->bottom = widget->height();
    }
}

// Goes through SendMessage, so a message map entry for WM_SETICON can intercept; by default the
// previous icon of that size comes back.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

// The menu is built on first use and rebuilt when bRevert is TRUE, which discards any items the
// program added; it offers only Move and Close.
CMenu* CWnd::GetSystemMenu(BOOL bRevert) {
    if (m_hWnd == nullptr)
        return nullptr;
    if (bRevert || !m_pSystemMenu) {
        m_pSystemMenu = std::make_unique<CMenu>();
        // What a desktop window manager cannot do on its own is not offered here.
        m_pSystemMenu->AppendMenu(MF_STRING, SC_MOVE, "&Move");
        m_pSystemMenu->AppendMenu(MF_STRING, SC_CLOSE, "&Close");
    }
    return bRevert ? nullptr : m_pSystemMenu.get();
}

// The system menu is dropped first. Deleting the widget emits destroyed, which unbinds this object
// and every bound control beneath it, so m_hWnd is null on return.
BOOL CWnd::DestroyWindow() {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    if (widget == nullptr)
        return FALSE;
    m_pSystemMenu.reset();
    delete widget; // detaches this object and those of the controls
    return TRUE;
}

// Synchronous: WindowProc runs directly, with no queue in between.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return WindowProc(message, wParam, lParam);
}

// Returns TRUE whenever a window exists, whatever DoDataExchange does.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    if (m_hWnd == nullptr)
        return FALSE;
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// The message map gets the first chance; only messages it leaves unhandled reach DefWindowProc.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result))
        return result;
    return DefWindowProc(message, wParam, lParam);
}

// With no widget, every message gives 0.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = WidgetFromHandle(m_hWnd);
    if (widget == nullptr)
        return 0;
    LRESULT result = 0;
    // Controls such as the address field answer their own messages first (the IPM_ ones); whatever
    // they decline falls to the switch below.
    if (auto* control = dynamic_cast<WindowControl*>(widget);
        control && control->controlMessage(message, wParam, lParam, &result))
        return result;

    switch (message) {
    case WM_SETICON: {
        // Qt gives a window one icon with several sizes: the big icon's large image and the
        // small icon's small one.
        const char* name = wParam == ICON_BIG ? "bigIcon" : "smallIcon";
        // Each call stores one size and then rebuilds the QIcon from both properties. For example,
        // setting a new big icon keeps the small image of a small icon set earlier.
        HICON previous = IconProperty(widget, name);
        widget->setProperty(name, QVariant::fromValue(static_cast<quintptr>(lParam)));
        QIcon icon;
        if (HICON big = IconProperty(widget, "bigIcon"))
            icon.addPixmap(big->large);
        if (HICON small = IconProperty(widget, "smallIcon"))
            icon.addPixmap(small->small);
        widget->setWindowIcon(icon);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off, so 0xF061 still means SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Routed through SendMessage so that a message map entry for WM_CLOSE can intercept;
            // without one, it ends in DestroyWindow below.
            return SendMessage(WM_CLOSE);
        case SC_MINIMIZE:
            widget->showMinimized();
            return 0;
        case SC_RESTORE:
            widget->showNormal();
            return 0;
        case SC_MOVE:
            if (QWindow* window = widget->windowHandle())
                window->startSystemMove();
            return 0;
        default:
            return 0;
        }
    case WM_CLOSE:
        // The default close destroys the window and so unbinds this object.
        DestroyWindow();
        return 0;
    // WM_ICONERASEBKGND: Qt fills a window's background itself before every paint.
    default:
        return 0;
    }
}

// These handlers each forward to DefWindowProc, so a derived class that calls the base version
// gets the default behaviour; for paint, drag icon, destroy and end session, the switch returns 0
// unless a control answers.
void CWnd::OnSysCommand(UINT nID, LPARAM lParam) {
    DefWindowProc(WM_SYSCOMMAND, nID, lParam);
}

void CWnd::OnPaint() {
    // Qt paints the window's controls on its own.
    DefWindowProc(WM_PAINT, 0, 0);
}

// Gives a null cursor unless a control answers WM_QUERYDRAGICON.
HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0));
}

void CWnd::OnDestroy() {
    DefWindowProc(WM_DESTROY, 0, 0);
}

void CWnd::OnEndSession(BOOL bEnding) {
    DefWindowProc(WM_ENDSESSION, static_cast<WPARAM>(bEnding), 0);
}
