// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: the read-only multi-line edit. It keeps its text byte for byte; CR LF, and a bare
// CR or LF, each show as a line break. No wrapping, both scroll bars, and the text can be
// selected and copied with the mouse and the keyboard.
//
// Text replaced at the end (EM_SETSEL to the end, then EM_REPLACESEL) is appended at the cost
// of what is appended, whatever the pane holds, and the operator's own selection stays. The pane
// holds at most kCapacity bytes: past that its oldest lines go, down to three quarters of it,
// and one marker line at the top says how many bytes have gone since the text was last set.
// A line longer than kRowBytes goes on in further rows, so that no append has to lay out more
// than that; its rows are copied as the one line they are. While text keeps coming, the pane
// paints at most every kPaintIntervalMs.
#include "platform/qt/WindowControl.h"

#include <QPlainTextEdit>

#include <string_view>

class LogPane : public QPlainTextEdit, public WindowControl {
public:
    static constexpr std::size_t kCapacity = std::size_t{4} << 20;
    static constexpr std::size_t kRowBytes = 1024;

    explicit LogPane(QWidget* parent);
    std::string windowText() const override { return m_text; }
    std::size_t windowTextLength() const override { return m_text.size(); }
    void setWindowText(const std::string& text) override;
    bool controlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    void selectBytes(INT_PTR start, INT_PTR end);
    void replaceSelection(const char* text);
    void append(std::string_view text);
    // bShown: the document shows m_text, and is brought along.
    void dropOldest(bool bShown);
    void holdPainting();
    void showWholeText();
    // Shows m_text from byte from on, at the end of the document; column: where that byte
    // stands in its row.
    void showFrom(std::size_t from, std::size_t column);

    static constexpr int kPaintIntervalMs = 20;
    bool m_bPaintingHeld = false;
    std::string m_text;
    // What EM_REPLACESEL replaces, in bytes of m_text.
    std::size_t m_nSelStart = 0;
    std::size_t m_nSelEnd = 0;
    // Bytes dropped since the text was last set, and the length of the marker line that says so.
    std::size_t m_nDropped = 0;
    std::size_t m_nMarkerLength = 0;
    // An unfinished UTF-8 sequence at the end of m_text, which the next append may finish, and
    // the characters that show it meanwhile.
    std::size_t m_nUnfinishedBytes = 0;
    int m_nUnfinishedChars = 0;
    // The row's column where that sequence begins, and at the end of m_text.
    std::size_t m_nUnfinishedColumn = 0;
    std::size_t m_nColumn = 0;
};
