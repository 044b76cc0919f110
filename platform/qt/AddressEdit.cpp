/*
 * An IPv4 address control made of four QLineEdit octets with drawn dots between them in a sunken
 * frame; the value exists only as the octets' text. Keys are handled in two layers. The frame's
 * event filter takes navigation, dots, select-all and paste before an octet sees them, and the
 * textEdited handler then cleans what got through, keeping three digits at most 255 and moving on
 * after the third. m_bMovedOn remembers an automatic move so that the next dot is swallowed, and
 * m_bWholeSelected marks an all-octet selection that copy, cut, delete or typing act on as one.
 * m_bMovingFocus hides the control's own focus moves from both.
 */
#include "platform/qt/AddressEdit.h"

#include "platform/qt/QtHandles.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <utility>

namespace {

// Keys that type nothing; octetKey lets them pass before it reads the moved-on flag.
bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// Only ASCII digits count; QChar::isDigit alone would also accept digits of other scripts.
bool IsDigitKey(const QKeyEvent* key) {
    const QString text = key->text();
    return text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128;
}

} // namespace

AddressEdit::AddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    // Dots are labels placed only before octets 1 to 3, so the layout holds seven widgets: octet,
    // dot, octet, dot, octet, dot, octet.
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto* octet = new QLineEdit(this);
        octet->setFrame(false);
        octet->setAlignment(Qt::AlignCenter);
        // The field is one tab stop: Tab leaves it from the first octet on.
        octet->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        // The frame filters every octet's events, so keys pass through octetKey before the line
        // edit handles them.
        octet->installEventFilter(this);
        // textEdited fires only for the operator's edits, not for setText, so fill and setAddress
        // never re-enter edited.
        connect(octet, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { edited(i, text); });
        layout->addWidget(octet, 1);
        m_octets[static_cast<std::size_t>(i)] = octet;
    }
    // Focus given to the control goes to the first octet.
    setFocusProxy(m_octets[0]);
}

// Packs the octets most significant first, and empty octets read as 0: 192, 168, empty, 1 gives
// 0xC0A80001.
DWORD AddressEdit::address() const {
    DWORD value = 0;
    for (const QLineEdit* octet : m_octets)
        value = (value << 8) | static_cast<DWORD>(octet->text().toInt());
    return value;
}

// 0 to 4 non-empty octets; IPM_GETADDRESS returns this count, and 0 is what blank means.
int AddressEdit::filledFields() const {
    int filled = 0;
    for (const QLineEdit* octet : m_octets)
        filled += octet->text().isEmpty() ? 0 : 1;
    return filled;
}

// Octet i takes bits 31-8i down to 24-8i, so 0x0A000001 fills 10, 0, 0, 1; all four are filled, so
// the field is never blank afterwards.
void AddressEdit::setAddress(DWORD address) {
    m_bWholeSelected = false;
    for (int i = 0; i < 4; ++i)
        m_octets[static_cast<std::size_t>(i)]->setText(
            QString::number((address >> (24 - 8 * i)) & 0xFF));
}

void AddressEdit::clear() {
    m_bWholeSelected = false;
    for (QLineEdit* octet : m_octets)
        octet->clear();
}

std::string AddressEdit::windowText() const {
    const DWORD value = address();
    return ToText(QStringLiteral("%1.%2.%3.%4")
                      .arg(value >> 24)
                      .arg((value >> 16) & 0xFF)
                      .arg((value >> 8) & 0xFF)
                      .arg(value & 0xFF));
}

void AddressEdit::setWindowText(const std::string& text) {
    // Like the platform control, text that is no address leaves the field blank.
    const auto octets = ParseDotted(FromText(text));
    clear();
    if (octets)
        fill(*octets);
}

// For IPM_GETADDRESS, lParam points at a DWORD that receives the address, or is 0 to only count
// filled octets; IPM_SETADDRESS carries the address itself in lParam. Returning false leaves other
// messages to CWnd::DefWindowProc.
bool AddressEdit::controlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
    case IPM_GETADDRESS:
        if (lParam != 0)
            *reinterpret_cast<DWORD*>(lParam) = address();
        *pResult = filledFields();
        return true;
    case IPM_SETADDRESS:
        setAddress(static_cast<DWORD>(lParam));
        *pResult = TRUE;
        return true;
    case IPM_CLEARADDRESS:
        clear();
        *pResult = 0;
        return true;
    case IPM_ISBLANK:
        *pResult = filledFields() == 0 ? TRUE : FALSE;
        return true;
    default:
        (void)wParam;
        return false;
    }
}

// Each octet is named after the field with its place, for example "Server, octet 2 of 4"; an empty
// field name leaves the octets unnamed.
void AddressEdit::accessibleNameChanged() {
    const QString name = accessibleName();
    for (int i = 0; i < 4; ++i) {
        QLineEdit* octet = m_octets[static_cast<std::size_t>(i)];
        octet->setAccessibleName(
            name.isEmpty() ? QString() : QStringLiteral("%1, octet %2 of 4").arg(name).arg(i + 1));
    }
}

std::optional<std::array<int, 4>> AddressEdit::ParseDotted(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> octets{};
    for (std::size_t i = 0; i < 4; ++i) {
        const QString& part = parts[static_cast<qsizetype>(i)];
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.isEmpty() || part.size() > 3 || value < 0)
            return std::nullopt;
        octets[i] = std::min(value, 255);
    }
    return octets;
}

void AddressEdit::fill(const std::array<int, 4>& octets) {
    for (std::size_t i = 0; i < 4; ++i)
        m_octets[i]->setText(QString::number(octets[i]));
}

// Runs after the line edit has applied a keystroke or paste to this octet.
void AddressEdit::edited(int index, const QString& text) {
    QLineEdit* octet = m_octets[static_cast<std::size_t>(index)];
    // A whole dotted address pasted into one octet spreads over all four, and the cursor ends
    // after the last octet.
    if (const auto pasted = ParseDotted(text)) {
        fill(*pasted);
        moveTo(3, false);
        return;
    }
    // Keeps the first three ASCII digits and drops everything else: "1a2b34" becomes "123", and
    // "300" becomes "255".
    QString digits;
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128 && digits.size() < 3)
            digits += c;
    if (digits.toInt() > 255)
        digits = QStringLiteral("255");
    // The cursor is read before setText, which would move it to the end, and is clamped to the
    // shorter text.
    const int cursor = std::min(octet->cursorPosition(), static_cast<int>(digits.size()));
    if (digits != text) {
        octet->setText(digits);
        octet->setCursorPosition(cursor);
    }
    // The control moves on only when the third digit was typed at the end; typing into the middle
    // of a full octet stays put. m_bMovedOn makes a dot typed next do nothing.
    if (digits.size() == 3 && cursor == 3 && index < 3) {
        moveTo(index + 1, true);
        m_bMovedOn = true;
    }
}

// The flag marks the FocusOut this causes as the control's own, so the moved-on state and any
// whole selection survive it. selectAll prepares the octet to be typed over; otherwise the cursor
// goes to its end.
void AddressEdit::moveTo(int index, bool selectAll) {
    QLineEdit* octet = m_octets[static_cast<std::size_t>(index)];
    m_bMovingFocus = true;
    octet->setFocus(Qt::OtherFocusReason);
    m_bMovingFocus = false;
    if (selectAll)
        octet->selectAll();
    else
        octet->end(false);
}

// Selects the text of all four octets; the flag makes the next key act on the address as a whole,
// through wholeAddressKey.
void AddressEdit::selectWholeAddress() {
    for (QLineEdit* octet : m_octets)
        octet->selectAll();
    m_bWholeSelected = true;
}

// The octet that has focus keeps its own selection; the others lose theirs.
void AddressEdit::dropWholeSelection() {
    if (!m_bWholeSelected)
        return;
    m_bWholeSelected = false;
    for (QLineEdit* octet : m_octets)
        if (!octet->hasFocus())
            octet->deselect();
}

// Gives -1 for any object that is not one of the octets.
int AddressEdit::indexOf(const QObject* octet) const {
    for (int i = 0; i < 4; ++i)
        if (m_octets[static_cast<std::size_t>(i)] == octet)
            return i;
    return -1;
}

// Returning true swallows the event before the octet sees it; only key presses are ever swallowed.
bool AddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    if (index < 0)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The operator puts the cursor somewhere: what the keys did before no longer counts.
        m_bMovedOn = false;
        dropWholeSelection();
        return false;
    // Focus leaving an octet other than through moveTo ends both the moved-on state and the whole
    // selection.
    case QEvent::FocusOut:
        if (!m_bMovingFocus) {
            m_bMovedOn = false;
            dropWholeSelection();
        }
        return false;
    case QEvent::KeyPress:
        return octetKey(index, static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

bool AddressEdit::octetKey(int index, QKeyEvent* key) {
    // Shift and the like, pressed on their own, type nothing.
    if (IsModifierKey(key->key()))
        return false;
    // Read and cleared on every key except modifiers, so only the key straight after an automatic
    // move sees it true.
    const bool movedOn = std::exchange(m_bMovedOn, false);

    // The select-all shortcut selects the whole address rather than one octet.
    if (key->matches(QKeySequence::SelectAll)) {
        selectWholeAddress();
        return true;
    }
    // A clipboard that holds no full dotted address falls through. With the whole address
    // selected, it clears the field and pastes into the first octet; otherwise the octet pastes
    // normally and edited filters the result.
    if (key->matches(QKeySequence::Paste)) {
        if (const auto pasted = ParseDotted(QApplication::clipboard()->text())) {
            m_bWholeSelected = false;
            fill(*pasted);
            moveTo(3, false);
            return true;
        }
    }
    if (m_bWholeSelected && wholeAddressKey(key))
        return true;

    QLineEdit* octet = m_octets[static_cast<std::size_t>(index)];
    // A selection counts as neither start nor end, so the arrow keys then act inside the octet.
    const bool atStart = octet->cursorPosition() == 0 && !octet->hasSelectedText();
    const bool atEnd = octet->cursorPosition() == octet->text().size() && !octet->hasSelectedText();

    if (key->text() == QStringLiteral(".")) {
        // The third digit has moved on already: this dot only ends the octet it ended.
        if (movedOn)
            return true;
        // A dot in an empty octet, or in the last one, is swallowed without moving.
        if (index < 3 && !octet->text().isEmpty())
            moveTo(index + 1, true);
        return true;
    }
    // Backspace in an empty octet steps back to the end of the previous one and deletes nothing
    // there.
    if (key->key() == Qt::Key_Backspace && octet->text().isEmpty()) {
        if (index > 0)
            moveTo(index - 1, false);
        return true;
    }
    if (key->key() == Qt::Key_Left && atStart && index > 0) {
        moveTo(index - 1, false);
        return true;
    }
    // Right at the end enters the next octet at its start: moveTo puts the cursor at the end, so
    // home brings it back.
    if (key->key() == Qt::Key_Right && atEnd && index < 3) {
        moveTo(index + 1, false);
        m_octets[static_cast<std::size_t>(index + 1)]->home(false);
        return true;
    }
    // Only digits are typed into an octet; shortcuts such as paste pass.
    const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    // Printable non-digits typed without Ctrl or Alt are swallowed; Tab, the arrows and Delete
    // pass because their text is empty or not printable.
    if (plain && !key->text().isEmpty() && key->text()[0].isPrint() && !key->text()[0].isDigit())
        return true;
    return false;
}

// Runs only while all four octets are selected; true means the key was consumed.
bool AddressEdit::wholeAddressKey(QKeyEvent* key) {
    // Copy and cut both take the dotted text, with blank octets shown as 0.
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
        QApplication::clipboard()->setText(FromText(windowText()));
        if (key->matches(QKeySequence::Cut)) {
            clear();
            moveTo(0, false);
        }
        return true;
    }
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete) {
        clear();
        moveTo(0, false);
        return true;
    }
    if (IsDigitKey(key) || key->matches(QKeySequence::Paste)) {
        // Typed over the whole address: it starts again from the first octet.
        clear();
        moveTo(0, false);
        // The same key event is sent again to the emptied first octet, so the digit or paste lands
        // there as if typed; returning true stops the original.
        QApplication::sendEvent(m_octets[0], key);
        return true;
    }
    // Any other key leaves the selection to the octet that has the cursor.
    dropWholeSelection();
    return false;
}
