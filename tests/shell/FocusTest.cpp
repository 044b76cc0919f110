// Where the keyboard focus goes while the main window is busy and when it comes back: no key
// can press Exit by accident, and the operator finds the focus where it was.
#include "tests/support/MainWindowState.h"

#include "tests/support/DialogDriver.h"
#include "tests/support/LoopbackOnly.h"
#include "ui/FirmwareDlg.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>

using namespace movaran::test;

namespace {

// No control of the window holds the focus: keys go to the window itself.
bool NoControlFocused(QWidget* window) {
    QWidget* focused = window->focusWidget();
    return focused == nullptr || focused == window;
}

bool FocusIn(QWidget* window, int id) {
    QWidget* control = Control(window, id);
    QWidget* focused = window->focusWidget();
    return focused != nullptr && (focused == control || control->isAncestorOf(focused));
}

struct BusyCase {
    const char* name;
    std::function<void(QWidget*)> start; // makes the window busy with a search
    int focusAfter;                      // where the focus is once the search has ended
};

const BusyCase kSearchStarts[] = {
    {"Search clicked", [](QWidget* w) { Click(w, IDC_SEARCH); }, IDC_SEARCH},
    {"Search pressed with Space from the keyboard",
     [](QWidget* w) {
         TypeInto(w, IDC_ADDRESS, "10.0.0.1");
         PressKey(w, Qt::Key_Tab);
         PressKey(w, Qt::Key_Space);
     },
     IDC_SEARCH},
};

} // namespace

TEST(Focus, WhileBusyNoControlHoldsItAndSpaceOrEnterNeverEndTheProgram) {
    for (const BusyCase& c : kSearchStarts) {
        SCOPED_TRACE(c.name);
        CFirmwareDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            ASSERT_TRUE(OnlyLoopbackIsUp()) << "Search would broadcast on this machine: run ./test";
            c.start(window);
            ASSERT_EQ(StatesOf(window), kBusy);
            EXPECT_TRUE(NoControlFocused(window))
                << "focus on control " << window->focusWidget()->property("controlId").toInt();
            PressKey(window, Qt::Key_Space);
            PressKey(window, Qt::Key_Return);
            PressKey(window, Qt::Key_Enter);
            EXPECT_TRUE(window->isVisible()) << "a key ended the program while busy";
            EXPECT_EQ(StatesOf(window), kBusy);

            dlg.ShowFoundAddress(0); // the search window expires
            EXPECT_EQ(StatesOf(window), kIdle);
            EXPECT_TRUE(FocusIn(window, c.focusAfter));
        });
    }
}

TEST(Focus, EscStillClosesTheBusyWindow) {
    CFirmwareDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
        ASSERT_TRUE(OnlyLoopbackIsUp()) << "Search would broadcast on this machine: run ./test";
        Click(window, IDC_SEARCH);
        ASSERT_TRUE(NoControlFocused(window));
        PressKey(window, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST(Focus, TabWhileBusyReachesExitAndTheFocusStaysThere) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        ASSERT_TRUE(OnlyLoopbackIsUp()) << "Search would broadcast on this machine: run ./test";
        Click(window, IDC_SEARCH);
        PressKey(window, Qt::Key_Tab);
        EXPECT_TRUE(FocusIn(window, IDOK)) << "Exit is the one control to reach";
        dlg.ShowFoundAddress(0);
        EXPECT_TRUE(FocusIn(window, IDOK)) << "the operator put the focus there";
    });
}

TEST(Focus, AfterAnUpdateEndsItIsBackInTheAddressField) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // Enter in the field presses Update; nobody listens at port 23 of this host, so the
        // login ends at once and the controls come back.
        TypeInto(window, IDC_ADDRESS, "127.0.0.1");
        QWidget* octet = window->focusWidget();
        PressKey(window, Qt::Key_Return);
        ASSERT_EQ(Text(window, IDC_LOG).rfind("Connecting ...\r\n", 0), 0u);
        ASSERT_EQ(StatesOf(window), kIdle);
        EXPECT_EQ(window->focusWidget(), octet) << "the octet typed in last";
    });
}
