/*
 * Drives the About box through RunModal, which shows the dialog and hands its window to a
 * callback. The first test checks the caption, the icon, the one text label and where focus
 * starts. The second test closes the box four ways and checks the result that RunModal returns for
 * each.
 */
#include "ui/AboutDlg.h"
#include "tests/support/DialogDriver.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace movaran::test;

TEST(AboutBox, ShowsIconNameAndVersion) {
    CAboutDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(Caption(window), "About Movaran");
        bool iconShown = false;
        QStringList texts;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // A label with a pixmap counts as the icon, and it passes only at 32 by 32. Every
            // other label's text is collected, so the box must hold exactly one text label.
            if (!label->pixmap().isNull())
                iconShown = label->pixmap().size() == QSize(32, 32);
            else
                texts << label->text();
        }
        EXPECT_TRUE(iconShown);
        EXPECT_EQ(texts, QStringList{"Movaran Version 1.0"});
        EXPECT_EQ(window->focusWidget(), Control(window, IDOK));
    });
}

TEST(AboutBox, OkEnterEscAndCloseBoxCloseIt) {
    const struct {
        const char* name;
        std::function<void(QWidget*)> close;
        INT_PTR result;
    } cases[] = {
        {"OK", [](QWidget* w) { Click(w, IDOK); }, IDOK},
        {"Enter", [](QWidget* w) { PressKey(w, Qt::Key_Return); }, IDOK},
        {"Esc", [](QWidget* w) { PressKey(w, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](QWidget* w) { PressCloseBox(w); }, IDCANCEL},
    };
    // Each way of closing gets a fresh dialog, so one case's result cannot carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAboutDlg dlg;
        bool closed = false;
        const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
            c.close(window);
            closed = !window->isVisible();
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(result, c.result);
    }
}
