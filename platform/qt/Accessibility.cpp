#include "platform/qt/Accessibility.h"

#include "platform/qt/AddressEdit.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/StatusLine.h"
#include "platform/qt/WindowControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

namespace {

QAccessibleInterface* RoleOf(const QString& className, QObject* object) {
    // These classes declare themselves to the meta-object system, so their names come first.
    if (className == QLatin1String("DialogWindow"))
        if (auto* window = qobject_cast<DialogWindow*>(object))
            return new QAccessibleWidget(window, QAccessible::Dialog);
    if (className == QLatin1String("AddressEdit"))
        if (auto* field = qobject_cast<AddressEdit*>(object))
            return new QAccessibleWidget(field, QAccessible::Grouping);
    if (className == QLatin1String("StatusLine"))
        if (auto* line = qobject_cast<StatusLine*>(object))
            return new QAccessibleWidget(line, QAccessible::StatusBar);
    return nullptr;
}

} // namespace

void InstallAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(&RoleOf);
        return true;
    }();
    (void)installed;
}

void SetAccessibleNameOf(QWidget* widget, const QString& name) {
    if (widget == nullptr)
        return;
    widget->setAccessibleName(name);
    if (auto* control = dynamic_cast<WindowControl*>(widget))
        control->accessibleNameChanged();
}
