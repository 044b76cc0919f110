/*
 * Drives CFirmwareDlg modally and checks its controls against the Idle and Busy states read by
 * StatesOf. Search makes the window Busy until ShowFoundAddress is called, and while Busy neither
 * clicks nor Enter start anything. Exit, Esc and the close box still end DoModal and clear the
 * window handles. Enter on an idle window presses Update. The address control takes network order
 * from ShowFoundAddress and returns host order from GetAddress, and Exit copies the log into
 * m_strLog.
 */
#include "tests/support/MainWindowState.h"

#include "tests/support/DialogDriver.h"
#include "tests/support/LoopbackOnly.h"
#include "ui/FirmwareDlg.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

using namespace movaran::test;

TEST(MainWindow, OpensIdleWithBlankAddressAndFocusInIt) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(Caption(window), "QRV508 D8161");
        EXPECT_EQ(Text(window, IDC_STATIC), "Address :");
        EXPECT_EQ(StatesOf(window), kIdle);
        EXPECT_EQ(AddressText(window, IDC_ADDRESS), "...");
        EXPECT_EQ(Text(window, IDC_LOG), "");
        QWidget* focused = window->focusWidget();
        ASSERT_NE(focused, nullptr);
        // The focus sits in an octet editor inside the address control, so that control is its
        // parent.
        EXPECT_EQ(focused->parentWidget(), Control(window, IDC_ADDRESS));
        EXPECT_FALSE(window->windowIcon().isNull());
    });
}

TEST(MainWindow, SearchMakesItBusyUntilASocketRestoresIt) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        ASSERT_TRUE(OnlyLoopbackIsUp()) << "Search would broadcast on this machine: run ./test";
        Click(window, IDC_SEARCH);
        EXPECT_EQ(StatesOf(window), kBusy);
        // Clicking a disabled control and pressing Enter change nothing while Busy, wherever
        // the focus went when the buttons were disabled.
        Click(window, IDC_UPDATE);
        PressKey(window, Qt::Key_Return);
        // Moving the focus onto Exit by hand checks that Enter still does nothing there while
        // Busy, and that the window stays open.
        Control(window, IDOK)->setFocus();
        PressKey(window, Qt::Key_Return);
        EXPECT_EQ(StatesOf(window), kBusy);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Text(window, IDC_LOG), "") << "nothing was started while Busy";
        dlg.ShowFoundAddress(0);
        EXPECT_EQ(StatesOf(window), kIdle);
    });
}

TEST(MainWindow, EnterPressesUpdate) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // Nobody listens at the blank address's port 23: the login ends at once and the
        // controls come back, with its lines in the log.
        PressKey(window, Qt::Key_Return);
        // Only the start of the log is fixed; the lines after "Connecting ..." are not checked.
        EXPECT_EQ(Text(window, IDC_LOG).rfind("Connecting ...\r\n", 0), 0u);
        EXPECT_EQ(StatesOf(window), kIdle);
    });
}

TEST(MainWindow, EnableControlsSetsEachControlOnItsOwn) {
    // The cases are all off, each control alone, all on and one mixed set, so they show that
    // setting one flag does not change another.
    const ControlStates cases[] = {
        {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
        {false, false, true, false},  {false, false, false, true}, {true, true, true, true},
        {true, false, true, false},
    };
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        for (const ControlStates& wanted : cases) {
            dlg.EnableControls(wanted.address, wanted.search, wanted.update, wanted.exit);
            EXPECT_EQ(StatesOf(window), wanted);
        }
    });
}

struct ClosingCase {
    const char* name;
    std::function<void(QWidget*)> close;
    INT_PTR result;
};

TEST(MainWindow, ExitEscAndCloseBoxEndDoModalEvenWhileBusy) {
    const ClosingCase cases[] = {
        {"Exit", [](QWidget* w) { Click(w, IDOK); }, IDOK},
        {"Esc", [](QWidget* w) { PressKey(w, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](QWidget* w) { PressCloseBox(w); }, IDCANCEL},
    };
    for (const ClosingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFirmwareDlg dlg;
        bool closed = false;
        const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
            ASSERT_TRUE(OnlyLoopbackIsUp()) << "Search would broadcast on this machine: run ./test";
            Click(window, IDC_SEARCH);
            ASSERT_EQ(StatesOf(window), kBusy);
            c.close(window);
            closed = !window->isVisible();
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(result, c.result);
        // After DoModal returns, both the dialog and its address control have a null handle,
        // whichever way the window was closed.
        EXPECT_EQ(dlg.m_hWnd, nullptr);
        EXPECT_EQ(dlg.m_address.m_hWnd, nullptr);
    }
}

TEST(MainWindow, ExitTakesTheLogIntoTheMember) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        dlg.AppendLine("router says hello");
        Click(window, IDOK);
    });
    EXPECT_EQ(dlg.m_strLog, "router says hello\r\n");
}

TEST(MainWindow, AddressFieldReadsAndShowsHostOrder) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        DWORD address = 0xFFFFFFFF;
        EXPECT_EQ(dlg.m_address.GetAddress(address), 0);
        EXPECT_EQ(address, 0u) << "a blank field reads as 0";

        // A device answering from 192.168.1.1: the packet's source address, network order.
        dlg.ShowFoundAddress(htonl(0xC0A80101));
        EXPECT_EQ(AddressText(window, IDC_ADDRESS), "192.168.1.1");
        EXPECT_EQ(dlg.m_address.GetAddress(address), 4);
        EXPECT_EQ(address, 0xC0A80101u);

        // Zero shows as four zero octets, so it reads as 4 filled octets, unlike the blank field,
        // which gave 0.
        dlg.ShowFoundAddress(0);
        EXPECT_EQ(AddressText(window, IDC_ADDRESS), "0.0.0.0");
        EXPECT_EQ(dlg.m_address.GetAddress(address), 4);
        EXPECT_EQ(address, 0u);
    });
}

TEST(MainWindow, PartlyFilledAddressReadsBlankOctetsAsZero) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        TypeInto(window, IDC_ADDRESS, "10");
        DWORD address = 0;
        EXPECT_EQ(dlg.m_address.GetAddress(address), 1);
        // The one typed octet, 10, lands in the high byte, and the blank octets read as zero.
        EXPECT_EQ(address, 0x0A000000u);
    });
}
