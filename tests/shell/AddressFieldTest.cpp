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

namespace {

// A keystroke sequence: characters are typed where the focus is; braces name other keys:
// {^A} {^C} {^V} {^X} (Ctrl+letter), {bs}, {del}, {left}, {shift} (pressed on its own), and
// {click N} and {dblclick N}, a click and a double click (which selects the octet) into
// octet N.
void Play(QWidget* window, const QString& keys) {
    const QList<QLineEdit*> octets = Control(window, IDC_ADDRESS)->findChildren<QLineEdit*>();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] != QLatin1Char('{')) {
            TypeKeys(window, keys.mid(i, 1));
            continue;
        }
        const qsizetype end = keys.indexOf(QLatin1Char('}'), i);
        const QString name = keys.mid(i + 1, end - i - 1);
        i = end;
        if (name.startsWith(QLatin1String("click "))) {
            QTest::mouseClick(octets[name.mid(6).toInt()], Qt::LeftButton);
        } else if (name.startsWith(QLatin1String("dblclick "))) {
            QTest::mouseDClick(octets[name.mid(9).toInt()], Qt::LeftButton);
        } else if (name.startsWith(QLatin1Char('^'))) {
            PressKey(window, static_cast<Qt::Key>(Qt::Key_A + (name[1].unicode() - 'A')),
                     Qt::ControlModifier);
        } else {
            const struct {
                const char* name;
                Qt::Key key;
            } named[] = {{"bs", Qt::Key_Backspace},
                         {"del", Qt::Key_Delete},
                         {"left", Qt::Key_Left},
                         {"shift", Qt::Key_Shift}};
            bool known = false;
            for (const auto& n : named) {
                if (name == QLatin1String(n.name)) {
                    PressKey(window, n.key,
                             n.key == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier);
                    known = true;
                }
            }
            ASSERT_TRUE(known) << "no key named " << name.toStdString();
        }
    }
}

struct KeystrokeCase {
    const char* keys;
    const char* shown;
    const char* clipboardBefore = "";
    const char* clipboardAfter = nullptr; // null: not looked at
};

} // namespace

TEST(AddressField, KeystrokeSequencesGiveTheAddressTyped) {
    const KeystrokeCase cases[] = {
        // A dot right after a third digit has moved on is swallowed, wherever it is typed.
        {"192.168.1.1", "192.168.1.1"},
        {"192{shift}.168.1.1", "192.168.1.1"},
        {"192..168", "192.168.."}, // only the first dot is swallowed
        {"300.1", "255.1.."},
        // Typed over an old address, octet by octet: each dot after a third digit is swallowed.
        {"10.1.2.3{dblclick 0}127.0.0.9", "127.0.0.9"},
        {"10.1.2.3{dblclick 0}192.168.1.1", "192.168.1.1"},
        // A click in between: the dot is the operator's own and moves on.
        {"192{click 0}.4", "192.4.."},
        {"1.2.3.4{dblclick 0}192{click 1}.9", "192.2.9.4"},
        // Typed over an old address after Ctrl+A, from any octet.
        {"10.1.2.3{click 0}{^A}127.0.0.9", "127.0.0.9"},
        {"10.1.2.3{^A}192.168.1.1", "192.168.1.1"},
        {"10.1.2.3{click 2}{^A}8.8.8.8", "8.8.8.8"},
        {"10.1.2.3{^A}{bs}", "..."},
        {"10.1.2.3{^A}{del}5", "5..."},
        // Any other key gives the selection back to the octet with the cursor.
        {"1.2.3.4{^A}{left}5", "1.2.3.54"},
        // The whole address is copied, cut and pasted as one.
        {"1.2.3.4{^A}{^C}", "1.2.3.4", "", "1.2.3.4"},
        {"1.2.3.4{^A}{^X}", "...", "", "1.2.3.4"},
        {"1.2.3.4{^A}{^X}{^V}", "1.2.3.4", "", "1.2.3.4"},
        // A pasted address fills all four from any octet, whatever the octets held.
        {"10.1{^V}", "192.168.0.1", "192.168.0.1"},
        {"10.1.2.3{click 1}{^V}", "192.168.0.1", "192.168.0.1"},
        // Pasted over the whole address, text that is no address goes into the first octet.
        {"1.2.3.4{^A}{^V}", "77...", "77"},
    };
    for (const KeystrokeCase& c : cases) {
        SCOPED_TRACE(c.keys);
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboardBefore));
        CFirmwareDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            Control(window, IDC_ADDRESS)->setFocus(Qt::MouseFocusReason);
            Play(window, QString::fromUtf8(c.keys));
            EXPECT_EQ(AddressText(window, IDC_ADDRESS).toStdString(), c.shown);
            if (c.clipboardAfter != nullptr) {
                EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboardAfter);
            }
        });
    }
}

TEST(AddressField, CtrlASelectsEveryOctetUntilAnotherKeyOrClick) {
    const struct {
        const char* keys;
        bool wholeSelected;
    } cases[] = {
        {"1.2.3.4{^A}", true},
        {"1.2.3.4{click 1}{^A}", true},
        {"1.2.3.4{^A}{left}", false},
        {"1.2.3.4{^A}{click 2}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        CFirmwareDlg dlg;
        RunModal(dlg, [&](QWidget* window) {
            Control(window, IDC_ADDRESS)->setFocus(Qt::MouseFocusReason);
            Play(window, QString::fromUtf8(c.keys));
            int selected = 0;
            for (QLineEdit* octet : Control(window, IDC_ADDRESS)->findChildren<QLineEdit*>())
                selected += !octet->text().isEmpty() && octet->selectedText() == octet->text();
            if (c.wholeSelected) {
                EXPECT_EQ(selected, 4);
            } else {
                EXPECT_LE(selected, 1);
            }
        });
    }
}
