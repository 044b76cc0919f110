#include "platform/qt/Accessibility.h"

#include "platform/qt/AddressEdit.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/StatusLine.h"
#include "platform/qt/WindowControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QString>

namespace {

// The address field is a group of its four octets, each named with its place. The dots between
// them are only drawn: read out, they would say "dot" three times between the numbers.
class AddressFieldInterface : public QAccessibleWidget {
public:
    explicit AddressFieldInterface(AddressEdit* field)
        : QAccessibleWidget(field, QAccessible::Grouping), m_field(field) {}

    int childCount() const override { return static_cast<int>(m_field->octets().size()); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        return QAccessible::queryAccessibleInterface(
            m_field->octets()[static_cast<std::size_t>(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr)
            return -1;
        const auto& octets = m_field->octets();
        for (std::size_t i = 0; i < octets.size(); ++i)
            if (child->object() == octets[i])
                return static_cast<int>(i);
        return -1;
    }

private:
    AddressEdit* m_field;
};

QAccessibleInterface* RoleOf(const QString& className, QObject* object) {
    // These classes declare themselves to the meta-object system, so their names come first.
    if (className == QLatin1String("DialogWindow"))
        if (auto* window = qobject_cast<DialogWindow*>(object))
            return new QAccessibleWidget(window, QAccessible::Dialog);
    if (className == QLatin1String("AddressEdit"))
        if (auto* field = qobject_cast<AddressEdit*>(object))
            return new AddressFieldInterface(field);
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
