/*
 * Checks the log pane of CFirmwareDlg through the dialog's AppendLine, AppendText and ClearLog
 * calls and through what the pane shows. The stored text keeps every byte as appended, while each
 * CR, LF or CR LF counts as a line break. Each append, even of nothing, brings the last line into
 * view. The pane does not wrap and keeps both scroll bars on. It ignores typing but still lets its
 * text be selected and copied.
 */
#include "tests/support/DialogDriver.h"
#include "ui/FirmwareDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace movaran::test;

namespace {

QPlainTextEdit* LogOf(QWidget* window) {
    return qobject_cast<QPlainTextEdit*>(Control(window, IDC_LOG));
}

// Places a cursor at the document's end and asks whether its rectangle lies inside the visible
// viewport.
bool LastLineInView(QPlainTextEdit* pane) {
    QTextCursor end(pane->document());
    end.movePosition(QTextCursor::End);
    return pane->viewport()->rect().contains(pane->cursorRect(end));
}

} // namespace

// A partial line left by AppendText must not survive ClearLog and end up in front of the next
// line.
TEST(LogPane, ClearLogThenAppendLineLeavesExactlyTheLine) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        dlg.AppendLine("earlier");
        dlg.AppendText("partial");
        dlg.ClearLog();
        EXPECT_EQ(Text(window, IDC_LOG), "");
        dlg.AppendLine("x");
        EXPECT_EQ(Text(window, IDC_LOG), "x\r\n");
    });
}

TEST(LogPane, BareCarriageReturnsLineFeedsAndOtherBytesAreKept) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        dlg.AppendText("a\nb\rc");
        dlg.AppendText("\xff\xfe raw");
        dlg.AppendLine("d");
        // There are four lines: "a", "b", "c" with the raw bytes and "rawd", and the empty line
        // after the final CR LF.
        EXPECT_EQ(Text(window, IDC_LOG), "a\nb\rc\xff\xfe rawd\r\n");
        // Each of them shows as a line break.
        EXPECT_EQ(dlg.GetDlgItem(IDC_LOG)->SendMessage(EM_GETLINECOUNT), 4);
    });
}

TEST(LogPane, AppendingNothingChangesNothingButScrollsToTheEnd) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        for (int i = 0; i < 200; ++i)
            dlg.AppendLine(("line " + std::to_string(i)).c_str());
        const std::string before = Text(window, IDC_LOG);
        QPlainTextEdit* pane = LogOf(window);
        // With 200 lines overflowing the view, scrolling to the top first makes the later check
        // depend on the empty append alone.
        pane->verticalScrollBar()->setValue(0);
        ASSERT_FALSE(LastLineInView(pane));

        dlg.AppendText("");
        EXPECT_EQ(Text(window, IDC_LOG), before);
        EXPECT_TRUE(LastLineInView(pane));
    });
}

TEST(LogPane, LastLineIsInViewAfterManyLines) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        QPlainTextEdit* pane = LogOf(window);
        for (int i = 0; i < 500; ++i) {
            dlg.AppendLine(("block " + std::to_string(i) + " acknowledged").c_str());
            // The check runs every 50 lines, at 49, 99 and so on, so the view must follow the end
            // during the run and not only at its close.
            if (i % 50 == 49) {
                ASSERT_TRUE(LastLineInView(pane)) << "after line " << i;
            }
        }
        EXPECT_EQ(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
        EXPECT_GT(pane->verticalScrollBar()->maximum(), 0);
    });
}

TEST(LogPane, LongLinesDoNotWrapAndScrollSideways) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        dlg.AppendLine(std::string(300, 'w').c_str());
        QPlainTextEdit* pane = LogOf(window);
        EXPECT_EQ(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
        // There are two lines: the 300 w's stay in one line, and the empty line follows the CR LF.
        EXPECT_EQ(dlg.GetDlgItem(IDC_LOG)->SendMessage(EM_GETLINECOUNT), 2);
        EXPECT_GT(pane->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_EQ(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    });
}

TEST(LogPane, IsReadOnlyButCanBeSelectedAndCopied) {
    CFirmwareDlg dlg;
    RunModal(dlg, [&](QWidget* window) {
        dlg.AppendLine("USER_ID");
        dlg.AppendLine("Password");
        QPlainTextEdit* pane = LogOf(window);
        pane->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(pane, "typed");
        EXPECT_EQ(Text(window, IDC_LOG), "USER_ID\r\nPassword\r\n");

        QApplication::clipboard()->clear();
        QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
        // The copy uses LF where the stored text has CR LF.
        EXPECT_EQ(QApplication::clipboard()->text(), "USER_ID\nPassword\n");
        EXPECT_TRUE(window->isVisible()) << "the pane's keys must not close the window";
    });
}
