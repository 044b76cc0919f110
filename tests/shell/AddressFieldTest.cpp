#include "tests/support/DialogDriver.h"
#include "ui/FirmwareDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace movaran::test;

namespace {

struct TypingCase {
    const char* typed;
    const char* shown;
};

} // namespace

TEST(AddressField, TypesLikeTheControlOperatorsKnow) {
    const TypingCase cases[] = {
        {"192.168.1.1", "192.168.1.1"},
        {"1921681", "192.168.1."}, // a third digit moves on
        {"300", "255..."},         // above 255 is capped
        {"256.1", "255.1.."},
        {"1..2", "1.2.."},             // a dot in an empty octet does nothing
        {"a1b2-", "12..."},            // only digits are taken
        {"10.0.0.1234", "10.0.0.123"}, // the last octet takes three digits
        {"1.2.3.4.5", "1.2.3.45"},     // no octet after the last
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.typed);
        CFirmwareDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            TypeInto(window, IDC_ADDRESS, c.typed);
            EXPECT_EQ(AddressText(window, IDC_ADDRESS), c.shown);
        });
    }
}

TEST(AddressField, BackspaceInAnEmptyOctetMovesBack) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        TypeInto(window, IDC_ADDRESS, "12.3");
        PressKey(window, Qt::Key_Backspace); // deletes the 3
        PressKey(window, Qt::Key_Backspace); // empty: back to the first octet
        PressKey(window, Qt::Key_Backspace); // deletes its 2
        EXPECT_EQ(AddressText(window, IDC_ADDRESS), "1...");
        TypeKeys(window, "0.9");
        EXPECT_EQ(AddressText(window, IDC_ADDRESS), "10.9..");
    });
}

TEST(AddressField, PastedDottedAddressFillsAllFour) {
    for (int octet : {0, 2}) {
        SCOPED_TRACE(octet);
        CFirmwareDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            QApplication::clipboard()->setText(QStringLiteral("10.0.0.138"));
            QList<QLineEdit*> octets = Control(window, IDC_ADDRESS)->findChildren<QLineEdit*>();
            ASSERT_EQ(octets.size(), 4);
            octets[octet]->setFocus();
            QTest::keyClick(octets[octet], Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(AddressText(window, IDC_ADDRESS), "10.0.0.138");
            DWORD address = 0;
            dlg.m_address.GetAddress(address);
            EXPECT_EQ(address, 0x0A00008Au);
        });
    }
}

TEST(AddressField, TabLeavesTheWholeFieldForSearch) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        TypeInto(window, IDC_ADDRESS, "1");
        PressKey(window, Qt::Key_Tab);
        EXPECT_EQ(window->focusWidget(), Control(window, IDC_SEARCH));
    });
}
