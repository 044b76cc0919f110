/*
 * Drives CInputDlg the way its callers use it: set m_strPrompt, run it modally, then read the
 * result code and m_strValue. OK and Enter return IDOK with the field's text, even when the field
 * is empty. Esc, Cancel and the close box return IDCANCEL and leave m_strValue empty, whatever was
 * typed. The entry shows its text in clear under any prompt and keeps a text wider than itself
 * whole.
 */
#include "ui/InputDlg.h"
#include "tests/support/DialogDriver.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace movaran::test;

// The label shows m_strPrompt as it was set before RunModal, and the focus starts in the entry, so
// typing needs no click.
TEST(InputPrompt, ShowsTheCallersLabelRightAlignedAndFocusesTheEntry) {
    CInputDlg dlg;
    dlg.m_strPrompt = "User ID :";
    RunModal(dlg, [&](QWidget* window) {
        EXPECT_EQ(Caption(window), "Input");
        auto* label = qobject_cast<QLabel*>(Control(window, IDC_INPUT_PROMPT));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), "User ID :");
        EXPECT_TRUE(label->alignment() & Qt::AlignRight);
        EXPECT_EQ(window->focusWidget(), Control(window, IDC_INPUT_TEXT));
    });
}

// Even an empty field confirms with IDOK, and the dialog leaves m_strPrompt as it was.
TEST(InputPrompt, OkWithAnEmptyFieldReturnsOkAndNothing) {
    CInputDlg dlg;
    dlg.m_strPrompt = "Password :";
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) { Click(window, IDOK); });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strValue, "");
    EXPECT_EQ(dlg.m_strPrompt, "Password :");
}

// The echo mode stays Normal even under a password prompt, so what was typed is visible.
TEST(InputPrompt, EnterConfirmsWhatWasTypedInClear) {
    CInputDlg dlg;
    dlg.m_strPrompt = "Password :";
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
        TypeInto(window, IDC_INPUT_TEXT, "s3cret pass");
        auto* field = qobject_cast<QLineEdit*>(Control(window, IDC_INPUT_TEXT));
        EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(field->displayText(), "s3cret pass");
        PressKey(window, Qt::Key_Return);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strValue, "s3cret pass");
}

// Each case types "admin" first, so an empty m_strValue shows that closing without OK drops the
// typed text.
TEST(InputPrompt, EscCancelAndCloseBoxLeaveTheValueEmpty) {
    const struct {
        const char* name;
        std::function<void(QWidget*)> close;
    } cases[] = {
        {"Esc", [](QWidget* w) { PressKey(w, Qt::Key_Escape); }},
        {"Cancel", [](QWidget* w) { Click(w, IDCANCEL); }},
        {"close box", [](QWidget* w) { PressCloseBox(w); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CInputDlg dlg;
        dlg.m_strPrompt = "User ID :";
        const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
            TypeInto(window, IDC_INPUT_TEXT, "admin");
            c.close(window);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(dlg.m_strValue, "");
    }
}

TEST(InputPrompt, LongEntryScrollsAndIsKeptWhole) {
    // 120 letters plus END make 123 characters, wider than the field; the END at the tail shows
    // that the value is not cut.
    const std::string entry = std::string(120, 'x') + "END";
    CInputDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](QWidget* window) {
        TypeInto(window, IDC_INPUT_TEXT, QString::fromStdString(entry));
        auto* field = qobject_cast<QLineEdit*>(Control(window, IDC_INPUT_TEXT));
        EXPECT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width());
        // The end of the text, where the caret is, stays in view.
        EXPECT_TRUE(WaitFor([field] {
            // The caret's rectangle comes from the input-method query; its centre lying inside the
            // field's rect means the field has scrolled to the end.
            const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            return field->rect().contains(caret.center());
        }));
        Click(window, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strValue, entry);
}
