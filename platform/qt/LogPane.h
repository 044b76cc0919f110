// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: the read-only multi-line edit. It keeps its text byte for byte; CR LF, and a bare
// CR or LF, each show as a line break. No wrapping, both scroll bars, and the text can be
// selected and copied with the mouse and the keyboard.
#include "platform/qt/WindowControl.h"

#include <QPlainTextEdit>

class LogPane : public QPlainTextEdit, public WindowControl {
public:
    explicit LogPane(QWidget* parent);
    std::string windowText() const override { return m_text; }
    void setWindowText(const std::string& text) override;
    bool controlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    std::string m_text;
};
