/*
 * Drives the main window's system menu through WM_SYSCOMMAND, a right click and Alt+Space. It
 * checks which commands open the About box, that the menu ends with a separator and the About
 * item, that Close ends the dialog, and that a click on a button opens nothing. MenuChooser must
 * exist before the menu opens, since it watches for the popup on a timer and picks its item from
 * inside it.
 */
#include "tests/support/DialogDriver.h"
#include "ui/FirmwareDlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace movaran::test;

namespace {

// Chooses the menu item with the given text once a popup menu opens; records the items seen.
class MenuChooser {
public:
    // Polls every 10 ms from construction, so the timer keeps firing in whatever event loop runs
    // while the menu is open.
    explicit MenuChooser(QString choice) : m_choice(std::move(choice)) {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }
    QStringList items;
    bool opened = false;

private:
    void poll() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        // Stopping at the first popup found means the items are recorded once and the choice is
        // made only once.
        m_poll.stop();
        opened = true;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == m_choice)
                chosen = action;
        }
        // With no matching item the menu is closed, so the test goes on rather than waiting on an
        // open popup.
        if (chosen == nullptr) {
            menu->close();
            return;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    QString m_choice;
    QTimer m_poll;
};

void RightClick(QWidget* window, QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
    QApplication::sendEvent(window, &event);
}

} // namespace

TEST(SystemMenu, CommandsSixteenToThirtyOneOpenTheAboutBox) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        // Commands 0 to 63 are tried, and only 16 to 31 may open the About box. After each one the
        // window must still be shown, which ends the loop at the first command that closes it.
        for (UINT command = 0; command < 64; ++command) {
            SCOPED_TRACE(command);
            QString caption;
            const bool opened =
                WithNextModal([&] { dlg.SendMessage(WM_SYSCOMMAND, command, 0); },
                              [&](QWidget* about) { caption = Caption(about); }, 2000);
            EXPECT_EQ(opened, command >= 16 && command <= 31);
            if (opened) {
                EXPECT_EQ(caption, "About Movaran");
            }
            ASSERT_TRUE(window->isVisible());
        }
    });
}

TEST(SystemMenu, RightClickOnFreeAreaOffersAboutLastAndOpensIt) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        MenuChooser chooser("&About Movaran...");
        QString caption;
        const bool opened = WithNextModal([&] { RightClick(window, QPoint(2, 2)); },
                                          [&](QWidget* about) { caption = Caption(about); });
        EXPECT_TRUE(chooser.opened);
        ASSERT_GE(chooser.items.size(), 2);
        EXPECT_EQ(chooser.items.mid(chooser.items.size() - 2),
                  QStringList({"-", "&About Movaran..."}));
        EXPECT_TRUE(opened);
        EXPECT_EQ(caption, "About Movaran");
        EXPECT_TRUE(window->isVisible());
    });
}

TEST(SystemMenu, AltSpaceOpensItAndCloseEndsTheWindow) {
    CFirmwareDlg dlg;
    bool menuOpened = false;
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
        MenuChooser closer("&Close");
        PressKey(window, Qt::Key_Space, Qt::AltModifier);
        menuOpened = closer.opened;
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_TRUE(menuOpened);
    EXPECT_EQ(result, IDCANCEL);
}

TEST(SystemMenu, RightClickOnAButtonOpensNoMenu) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        QWidget* search = Control(window, IDC_SEARCH);
        RightClick(window, search->geometry().center());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    });
}
