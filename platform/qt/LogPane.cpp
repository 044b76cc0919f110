#include "platform/qt/LogPane.h"

#include "platform/qt/QtHandles.h"

#include <QMimeData>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A block that continues the line of the block before it.
constexpr int kContinuedRow = 1;

// What the document shows for text whose first byte stands at column (bytes since the last
// line break or row start), and where the soft row breaks fall; atStart: the text begins the
// pane's text.
struct ShownPart {
    QString text;
    std::vector<bool> softBreaks; // one per '\n' in text: whether it only starts a new row
    std::size_t column = 0;       // after the text
};

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// CR LF, and a bare CR, become LF: the document's one line break. A line longer than
// LogPane::kRowBytes goes on in a new row, between two UTF-8 sequences where it can.
ShownPart Shown(std::string_view text, std::size_t column, bool atStart) {
    std::string shown;
    shown.reserve(text.size() + text.size() / LogPane::kRowBytes + 1);
    ShownPart part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            shown += '\n';
            part.softBreaks.push_back(false);
            column = 0;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        if (column >= LogPane::kRowBytes &&
            (!IsContinuation(c) || column >= LogPane::kRowBytes + 3)) {
            shown += '\n';
            part.softBreaks.push_back(true);
            column = 0;
        }
        shown += c;
        ++column;
    }
    if (atStart) {
        part.text = QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
    } else {
        // Only the text's first bytes may be taken for a byte order mark and left out.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        part.text =
            decoder.decode(QByteArrayView(shown.data(), static_cast<qsizetype>(shown.size())));
    }
    part.column = column;
    return part;
}

// Marks the rows that the breaks of part start, the first of them right after block.
void MarkRows(QTextBlock block, const ShownPart& part) {
    for (const bool soft : part.softBreaks) {
        block = block.next();
        if (!block.isValid())
            return;
        block.setUserState(soft ? kContinuedRow : -1);
    }
}

// Bytes of the UTF-8 sequence that lead starts; 1 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    return 1;
}

// How many bytes at the end of text begin a UTF-8 sequence that is not yet complete.
std::size_t UnfinishedSequence(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) != 0x80)
            return SequenceLength(byte) > back ? back : 0;
    }
    return 0;
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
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
    m_nDropped = 0;
    m_nMarkerLength = 0;
    m_nSelStart = m_nSelEnd = 0;
    if (m_text.size() > kCapacity)
        dropOldest(false);
    showWholeText();
}

void LogPane::showWholeText() {
    setPlainText(QString());
    m_nUnfinishedBytes = 0;
    m_nUnfinishedChars = 0;
    m_nUnfinishedColumn = 0;
    showFrom(0, 0);
}

void LogPane::showFrom(std::size_t from, std::size_t column) {
    std::string_view redo = std::string_view(m_text).substr(from);
    // A line feed that completes a CR LF adds no line: the CR already shows as one.
    if (from > 0 && m_text[from - 1] == '\r' && !redo.empty() && redo.front() == '\n')
        redo.remove_prefix(1);
    // An unfinished UTF-8 sequence at the end shows apart, so that the next append can show
    // it again with the bytes that finish it.
    const std::size_t unfinished = std::min(UnfinishedSequence(m_text), redo.size());
    const bool atStart = redo.data() == m_text.data();
    const ShownPart settled = Shown(redo.substr(0, redo.size() - unfinished), column, atStart);
    // A byte order mark is complete, so never part of an unfinished sequence.
    const ShownPart pending = Shown(redo.substr(redo.size() - unfinished), settled.column, false);

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // By position, not by cursor movement, which goes by what the eye sees as one character.
    const int at = cursor.position() - m_nUnfinishedChars;
    cursor.setPosition(at, QTextCursor::KeepAnchor);
    cursor.insertText(settled.text + pending.text);
    cursor.endEditBlock();

    // The block where the text went in keeps its own state; the rows after it are marked.
    ShownPart breaks;
    breaks.softBreaks = settled.softBreaks;
    breaks.softBreaks.insert(breaks.softBreaks.end(), pending.softBreaks.begin(),
                             pending.softBreaks.end());
    MarkRows(document()->findBlock(at), breaks);

    m_nUnfinishedBytes = unfinished;
    m_nUnfinishedChars = static_cast<int>(pending.text.size());
    m_nUnfinishedColumn = settled.column;
    m_nColumn = pending.column;
}

void LogPane::selectBytes(INT_PTR start, INT_PTR end) {
    const auto clamp = [this](INT_PTR at) {
        return at < 0 ? m_text.size() : std::min(static_cast<std::size_t>(at), m_text.size());
    };
    // A start of -1 takes the selection away: only the caret stays, at the end.
    m_nSelStart = start < 0 ? clamp(end) : clamp(start);
    m_nSelEnd = clamp(end);
    if (m_nSelStart > m_nSelEnd)
        std::swap(m_nSelStart, m_nSelEnd);
}

void LogPane::replaceSelection(const char* text) {
    const std::string_view inserted = text ? text : "";
    const std::size_t start = std::min(m_nSelStart, m_text.size());
    const std::size_t end = std::min(m_nSelEnd, m_text.size());
    if (start == m_text.size()) {
        append(inserted);
    } else {
        m_text.replace(start, end - start, inserted);
        if (m_text.size() > kCapacity)
            dropOldest(false);
        showWholeText();
    }
    m_nSelStart = m_nSelEnd = std::min(start + inserted.size(), m_text.size());
}

void LogPane::append(std::string_view text) {
    if (text.empty())
        return;
    holdPainting();
    // The unfinished sequence at the old end, if any, is shown again with the text.
    const std::size_t from = m_text.size() - m_nUnfinishedBytes;
    m_text.append(text);
    showFrom(from, m_nUnfinishedBytes > 0 ? m_nUnfinishedColumn : m_nColumn);
    if (m_text.size() > kCapacity)
        dropOldest(true);
}

void LogPane::dropOldest(bool bShown) {
    const std::size_t keep = kCapacity / 4 * 3;
    std::size_t cut = m_text.size() - keep;
    // At the start of the first line that begins there or later, unless that would leave
    // nothing of the newest text; then within the line, where no UTF-8 sequence is split.
    std::size_t lineStart = m_text.size();
    for (std::size_t at = cut - 1; at < m_text.size(); ++at) {
        if (IsLineBreak(m_text[at])) {
            lineStart = at + 1;
            if (m_text[at] == '\r' && lineStart < m_text.size() && m_text[lineStart] == '\n')
                ++lineStart;
            break;
        }
    }
    const bool atLine = lineStart < m_text.size();
    if (atLine) {
        cut = lineStart;
    } else {
        while (cut < m_text.size() && IsContinuation(m_text[cut]))
            ++cut;
    }

    m_nDropped += cut - std::min(cut, m_nMarkerLength);
    char marker[80];
    m_nMarkerLength = static_cast<std::size_t>(std::snprintf(
        marker, sizeof marker, "[Log full: %zu earlier bytes dropped]\r\n", m_nDropped));
    if (atLine && bShown) {
        // A line start shows the same whatever stands before it, so the lines before it go
        // from the document as they are.
        const ShownPart gone = Shown(std::string_view(m_text).substr(0, cut), 0, true);
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(gone.text.size()), QTextCursor::KeepAnchor);
        cursor.insertText(Shown(marker, 0, true).text);
        cursor.endEditBlock();
        document()->firstBlock().setUserState(-1);
        document()->firstBlock().next().setUserState(-1);
        m_text.replace(0, cut, marker);
    } else {
        m_text.replace(0, cut, marker);
        if (bShown)
            showWholeText();
    }
}

void LogPane::holdPainting() {
    // A flood comes as one append per event: painting each (the scroll bars too) would cost
    // more than appending.
    // Painting waits a little instead, and then shows everything appended meanwhile.
    if (m_bPaintingHeld)
        return;
    m_bPaintingHeld = true;
    setUpdatesEnabled(false);
    QTimer::singleShot(kPaintIntervalMs, this, [this] {
        m_bPaintingHeld = false;
        setUpdatesEnabled(true);
    });
}

QMimeData* LogPane::createMimeDataFromSelection() const {
    // Rows of one long line are copied as the one line they are.
    const QTextCursor selection = textCursor();
    QTextBlock block = document()->findBlock(selection.selectionStart());
    const QTextBlock last = document()->findBlock(selection.selectionEnd());
    bool continued = false;
    for (QTextBlock b = block; b.isValid() && b != last; b = b.next())
        continued = continued || b.next().userState() == kContinuedRow;
    if (!continued)
        return QPlainTextEdit::createMimeDataFromSelection();

    QString text;
    for (;; block = block.next()) {
        const int start = std::max(selection.selectionStart() - block.position(), 0);
        const int end = std::min(selection.selectionEnd() - block.position(), block.length() - 1);
        text += block.text().mid(start, std::max(end - start, 0));
        if (block == last)
            break;
        if (block.next().userState() != kContinuedRow)
            text += u'\n';
    }
    text.replace(QChar::Nbsp, u' ');
    text.replace(QChar::LineSeparator, u'\n');
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

bool LogPane::controlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
    case EM_GETLINECOUNT:
        *pResult = document()->blockCount();
        return true;
    case EM_SETSEL:
        selectBytes(static_cast<INT_PTR>(wParam), static_cast<INT_PTR>(lParam));
        *pResult = 0;
        return true;
    case EM_REPLACESEL:
        replaceSelection(reinterpret_cast<const char*>(lParam));
        *pResult = 0;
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
