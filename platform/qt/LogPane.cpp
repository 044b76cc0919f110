#include "platform/qt/LogPane.h"

#include "platform/qt/QtHandles.h"

#include <QScrollBar>

namespace {

std::string ShownText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            shown += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

} // namespace

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUndoRedoEnabled(false);
}

void LogPane::setWindowText(const std::string& text) {
    m_text = text;
    setPlainText(FromText(ShownText(text)));
}

bool LogPane::controlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
    case EM_GETLINECOUNT:
        *pResult = document()->blockCount();
        return true;
    case EM_LINESCROLL: {
        // Scroll bars clamp, so the pane never scrolls past its last line or column.
        QScrollBar* vertical = verticalScrollBar();
        vertical->setValue(vertical->value() + static_cast<int>(lParam));
        QScrollBar* horizontal = horizontalScrollBar();
        const int column = fontMetrics().averageCharWidth();
        horizontal->setValue(horizontal->value() +
                             static_cast<int>(static_cast<INT_PTR>(wParam)) * column);
        *pResult = TRUE;
        return true;
    }
    default:
        return false;
    }
}
