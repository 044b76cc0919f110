#include "platform/qt/StatusLine.h"

#include "platform/qt/QtHandles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace {

// Dark enough to read on a light window, and never the only sign: the words say it too.
const QColor kWarningColour(0xB0, 0x1C, 0x1C);
constexpr int kVerticalMargin = 3;

} // namespace

StatusLine::StatusLine(QWidget* parent, int margin)
    : QWidget(parent), m_label(new QLabel(this)), m_progress(new QProgressBar(this)) {
    // Not part of the template: the desktop's own font, as status bars have it.
    setFont(QApplication::font());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(margin, kVerticalMargin, margin, kVerticalMargin);
    layout->setSpacing(margin);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    // The window is narrow: an outcome with its cause takes a second row rather than being cut.
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_label, 1);
    m_progress->setTextVisible(true);
    m_progress->setFormat(QStringLiteral("%p%"));
    m_progress->hide();
    layout->addWidget(m_progress, 0, Qt::AlignVCenter);
}

void StatusLine::setWindowText(const std::string& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_label->setText(FromText(text));
    emit textChanged(m_label->text());
}

void StatusLine::setWarning(bool warning) {
    if (warning == m_bWarning)
        return;
    m_bWarning = warning;
    QPalette palette = this->palette();
    if (warning)
        palette.setColor(QPalette::WindowText, kWarningColour);
    m_label->setPalette(palette);
}

void StatusLine::setProgress(int position, int range) {
    if (m_progress->maximum() != range)
        m_progress->setRange(0, range);
    m_progress->setValue(position);
    if (m_progress->isHidden())
        m_progress->show();
}

void StatusLine::hideProgress() {
    m_progress->hide();
    // A hidden bar keeps no value: the next upload starts from nothing, never from the last one.
    m_progress->reset();
}

bool StatusLine::progressShown() const {
    return !m_progress->isHidden();
}

int StatusLine::fittingHeight() const {
    const int text = 2 * QFontMetrics(font()).lineSpacing();
    return std::max(text, m_progress->sizeHint().height()) + 2 * kVerticalMargin;
}
