// What a screen reader is told about each window and control: its role and its name, and
// which label names which field. The visible texts stay as the templates have them.
#include "tests/support/DialogDriver.h"
#include "ui/AboutDlg.h"
#include "ui/FirmwareDlg.h"
#include "ui/InputDlg.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace movaran::test;

namespace {

// One row per widget: how to reach it from the window, and the role and accessible name it must
// report. The text in what labels a failure.
struct Expected {
    const char* what;
    std::function<QWidget*(QWidget* window)> find;
    QAccessible::Role role;
    const char* name;
};

// The octets are the field's line edits in findChildren order. value() gives null for an index
// past the end, and ExpectAll's null check then reports it.
QWidget* Octet(QWidget* window, int index) {
    return Control(window, IDC_ADDRESS)->findChildren<QLineEdit*>().value(index);
}

// Because ASSERT returns from this helper, a missing widget or accessible interface stops the
// check at that row and leaves the rows after it unchecked.
void ExpectAll(QWidget* window, const std::vector<Expected>& table) {
    for (const Expected& e : table) {
        SCOPED_TRACE(e.what);
        QWidget* widget = e.find(window);
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), e.role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(e.name));
    }
}

// The label that a screen reader takes as the field's name.
QWidget* LabelOf(QWidget* field) {
    // Takes the first object in the field's Label relation. The result is null when there is no
    // such relation or the object is not a widget.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    const auto labels = iface->relations(QAccessible::Label);
    return labels.isEmpty() ? nullptr : qobject_cast<QWidget*>(labels.first().first->object());
}

QWidget* StatusLine(QWidget* window) {
    return Control(window, AFX_IDW_STATUS_BAR);
}

} // namespace

TEST(Accessibility, MainWindowNamesEveryControlTheOperatorUses) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // Status text and progress are set first, so the status label must be named "Uploading"
        // and the bar must report 3 of 10.
        dlg.m_statusBar.SetText("Uploading");
        dlg.m_statusBar.SetProgress(3, 10);
        ExpectAll(
            window,
            {
                {"window", [](QWidget* w) { return w; }, QAccessible::Dialog, "QRV508 D8161"},
                {"address field", [](QWidget* w) { return Control(w, IDC_ADDRESS); },
                 QAccessible::Grouping, "Address"},
                {"octet 1", [](QWidget* w) { return Octet(w, 0); }, QAccessible::EditableText,
                 "Address, octet 1 of 4"},
                {"octet 4", [](QWidget* w) { return Octet(w, 3); }, QAccessible::EditableText,
                 "Address, octet 4 of 4"},
                {"Search", [](QWidget* w) { return Control(w, IDC_SEARCH); }, QAccessible::Button,
                 "Search"},
                {"Update", [](QWidget* w) { return Control(w, IDC_UPDATE); }, QAccessible::Button,
                 "Update"},
                {"Exit", [](QWidget* w) { return Control(w, IDOK); }, QAccessible::Button, "Exit"},
                {"log", [](QWidget* w) { return Control(w, IDC_LOG); }, QAccessible::EditableText,
                 "Router log"},
                {"status line", StatusLine, QAccessible::StatusBar, "Status"},
                {"status text", [](QWidget* w) { return StatusLine(w)->findChild<QLabel*>(); },
                 QAccessible::StaticText, "Uploading"},
                {"progress bar",
                 [](QWidget* w) { return StatusLine(w)->findChild<QProgressBar*>(); },
                 QAccessible::ProgressBar, "Upload progress"},
            });
        // The "Address :" static text must be the label that names the field, while the field's
        // own accessible name is "Address" with no colon.
        EXPECT_EQ(LabelOf(Control(window, IDC_ADDRESS)), Control(window, IDC_STATIC));
        QAccessibleInterface* bar =
            QAccessible::queryAccessibleInterface(StatusLine(window)->findChild<QProgressBar*>());
        ASSERT_NE(bar->valueInterface(), nullptr);
        EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 3);
        EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 10);
        // The label keeps its text on screen.
        EXPECT_EQ(Text(window, IDC_STATIC), "Address :");
    });
}

namespace {

// Every name a screen reader can reach from the window down.
void CollectNames(QAccessibleInterface* iface, std::vector<QString>& names) {
    // Walks depth first, parent before children, and skips any child index whose interface is
    // null.
    names.push_back(iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i))
            CollectNames(child, names);
}

} // namespace

TEST(Accessibility, AddressFieldReadsAsItsFourOctetsWithoutTheDotsBetweenThem) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        QAccessibleInterface* field =
            QAccessible::queryAccessibleInterface(Control(window, IDC_ADDRESS));
        ASSERT_NE(field, nullptr);
        // The field must expose exactly its four octets as accessible children. Each octet points
        // back to the field as its parent and sits at its own index, so a screen reader can move
        // both down and up.
        ASSERT_EQ(field->childCount(), 4);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            QAccessibleInterface* octet = field->child(i);
            ASSERT_NE(octet, nullptr);
            EXPECT_EQ(octet->object(), Octet(window, i));
            EXPECT_EQ(octet->text(QAccessible::Name),
                      QStringLiteral("Address, octet %1 of 4").arg(i + 1));
            EXPECT_EQ(field->indexOfChild(octet), i);
            EXPECT_EQ(octet->parent()->object(), field->object());
        }
        std::vector<QString> names;
        CollectNames(QAccessible::queryAccessibleInterface(window), names);
        // No node under the window may be named ".", so the dots between the octets are never read
        // out. Octet 2's name appears exactly once, so the octets are not also reachable under
        // another parent.
        EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral(".")), 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("Address, octet 2 of 4")),
                  1);
        // The dots stay on screen.
        EXPECT_EQ(Control(window, IDC_ADDRESS)->findChildren<QLabel*>().size(), 3);
    });
}

TEST(Accessibility, PromptIsADialogWhoseFieldIsNamedByItsLabel) {
    for (const char* label : {"User ID :", "Password :"}) {
        SCOPED_TRACE(label);
        // The field's expected name is the label with its last two characters cut: "User ID :"
        // gives "User ID".
        const std::string name = std::string(label).substr(0, std::string(label).size() - 2);
        CInputDlg dlg;
        dlg.m_strPrompt = label;
        RunModal(dlg, [&](QWidget* window) {
            ExpectAll(
                window,
                {
                    {"window", [](QWidget* w) { return w; }, QAccessible::Dialog, "Input"},
                    {"field", [](QWidget* w) { return Control(w, IDC_INPUT_TEXT); },
                     QAccessible::EditableText, name.c_str()},
                    {"OK", [](QWidget* w) { return Control(w, IDOK); }, QAccessible::Button, "OK"},
                });
            // The prompt's label must be the widget that names the input field.
            EXPECT_EQ(LabelOf(Control(window, IDC_INPUT_TEXT)), Control(window, IDC_INPUT_PROMPT));
        });
    }
}

// The About box only has to be a dialog named by its caption; nothing inside it is checked here.
TEST(Accessibility, AboutBoxIsADialog) {
    CAboutDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        ExpectAll(window,
                  {{"window", [](QWidget* w) { return w; }, QAccessible::Dialog, "About Movaran"}});
    });
}
