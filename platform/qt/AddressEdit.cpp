#include "platform/qt/AddressEdit.h"

#include "platform/qt/QtHandles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

AddressEdit::AddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto* octet = new QLineEdit(this);
        octet->setFrame(false);
        octet->setAlignment(Qt::AlignCenter);
        // The field is one tab stop: Tab leaves it from the first octet on.
        octet->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        octet->installEventFilter(this);
        connect(octet, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { edited(i, text); });
        layout->addWidget(octet, 1);
        m_octets[static_cast<std::size_t>(i)] = octet;
    }
    setFocusProxy(m_octets[0]);
}

DWORD AddressEdit::address() const {
    DWORD value = 0;
    for (const QLineEdit* octet : m_octets)
        value = (value << 8) | static_cast<DWORD>(octet->text().toInt());
    return value;
}

int AddressEdit::filledFields() const {
    int filled = 0;
    for (const QLineEdit* octet : m_octets)
        filled += octet->text().isEmpty() ? 0 : 1;
    return filled;
}

void AddressEdit::setAddress(DWORD address) {
    for (int i = 0; i < 4; ++i)
        m_octets[static_cast<std::size_t>(i)]->setText(
            QString::number((address >> (24 - 8 * i)) & 0xFF));
}

void AddressEdit::clear() {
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
        for (std::size_t i = 0; i < 4; ++i)
            m_octets[i]->setText(QString::number((*octets)[i]));
}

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

void AddressEdit::edited(int index, const QString& text) {
    QLineEdit* octet = m_octets[static_cast<std::size_t>(index)];
    if (const auto pasted = ParseDotted(text)) {
        for (std::size_t i = 0; i < 4; ++i)
            m_octets[i]->setText(QString::number((*pasted)[i]));
        moveTo(3, false);
        return;
    }
    QString digits;
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128 && digits.size() < 3)
            digits += c;
    if (digits.toInt() > 255)
        digits = QStringLiteral("255");
    const int cursor = std::min(octet->cursorPosition(), static_cast<int>(digits.size()));
    if (digits != text) {
        octet->setText(digits);
        octet->setCursorPosition(cursor);
    }
    if (digits.size() == 3 && cursor == 3 && index < 3)
        moveTo(index + 1, true);
}

void AddressEdit::moveTo(int index, bool selectAll) {
    QLineEdit* octet = m_octets[static_cast<std::size_t>(index)];
    octet->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        octet->selectAll();
    else
        octet->end(false);
}

bool AddressEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int index = 0;
    while (index < 4 && m_octets[static_cast<std::size_t>(index)] != watched)
        ++index;
    if (index == 4)
        return false;
    QLineEdit* octet = m_octets[static_cast<std::size_t>(index)];
    const bool atStart = octet->cursorPosition() == 0 && !octet->hasSelectedText();
    const bool atEnd = octet->cursorPosition() == octet->text().size() && !octet->hasSelectedText();

    if (key->text() == QStringLiteral(".")) {
        if (index < 3 && !octet->text().isEmpty())
            moveTo(index + 1, true);
        return true;
    }
    if (key->key() == Qt::Key_Backspace && octet->text().isEmpty()) {
        if (index > 0)
            moveTo(index - 1, false);
        return true;
    }
    if (key->key() == Qt::Key_Left && atStart && index > 0) {
        moveTo(index - 1, false);
        return true;
    }
    if (key->key() == Qt::Key_Right && atEnd && index < 3) {
        moveTo(index + 1, false);
        octet = m_octets[static_cast<std::size_t>(index + 1)];
        octet->home(false);
        return true;
    }
    // Only digits are typed into an octet; shortcuts such as paste pass.
    const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (plain && !key->text().isEmpty() && key->text()[0].isPrint() && !key->text()[0].isDigit())
        return true;
    return false;
}
