#include "platform/Icons.h"

#include "platform/qt/IconHandle.h"

#include <QGuiApplication>

#include <map>
#include <memory>

HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName) {
    // Pixmaps need the GUI to exist.
    if (QGuiApplication::instance() == nullptr)
        return nullptr;
    HRSRC found = FindResource(hInstance, lpIconName, RT_ICON_GROUP);
    if (found == nullptr || SizeofResource(hInstance, found) != sizeof(AfxIconImages))
        return nullptr;
    const auto* images =
        static_cast<const AfxIconImages*>(LockResource(LoadResource(hInstance, found)));

    // Icons are never released: a window may hold one until the process ends, after Qt's own
    // static objects, which a pixmap's destructor would reach.
    static auto* loaded = new std::map<const AfxIconImages*, std::unique_ptr<HICON__>>;
    auto& icon = (*loaded)[images];
    if (!icon) {
        icon = std::make_unique<HICON__>();
        icon->large = QPixmap(images->xpmLarge);
        icon->small = QPixmap(images->xpmSmall);
        icon->icon.addPixmap(icon->large);
        icon->icon.addPixmap(icon->small);
    }
    return icon.get();
}

int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}
