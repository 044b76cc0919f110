/*
 * The constructor starts a 10 ms timer that calls Look. Look notices any visible modal window
 * other than the main window, records its label, and answers it once with the next scripted
 * Answer, after running that answer's whileOpen action and waiting out its hold.
 */
#include "tests/support/Operator.h"

#include "tests/support/DialogDriver.h"
#include "res/resource.h"

#include <QTest>

#include <gtest/gtest.h>

#include <utility>

using namespace movaran::test;

Operator::Operator(QWidget* mainWindow, std::vector<Answer> answers)
    : m_mainWindow(mainWindow), m_answers(std::move(answers)) {
    QObject::connect(&m_poll, &QTimer::timeout, [this] { Look(); });
    m_poll.start(10);
}

namespace {

// Key by key; letters beyond ASCII arrive as a keyboard layout would deliver them: a key
// event carrying the text.
void TypeAnswer(QWidget* prompt, const QString& text) {
    QWidget* field = Control(prompt, IDC_INPUT_TEXT);
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClicks(field, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

void Operator::Look() {
    if (m_looking)
        return;
    QWidget* modal = ActiveModal();
    if (modal == nullptr || modal == m_mainWindow || !modal->isVisible())
        return;
    const auto now = std::chrono::steady_clock::now();
    // A different window counts as a new prompt: its open time restarts, it is not yet answered,
    // and its label is read once.
    if (modal != m_prompt) {
        m_prompt = modal;
        m_answered = false;
        m_openedAt = now;
        m_labels.push_back(Text(modal, IDC_INPUT_PROMPT));
    }
    if (m_answered || m_next >= m_answers.size())
        return; // a prompt nobody answers stays open
    Answer& answer = m_answers[m_next];
    if (answer.whileOpen) {
        m_looking = true;
        // Clearing whileOpen before calling it means it runs only once, even when the hold keeps
        // the prompt waiting over several more polls.
        std::exchange(answer.whileOpen, nullptr)();
        m_looking = false;
        if (m_prompt.isNull() || m_prompt != modal || !modal->isVisible())
            return; // the prompt went meanwhile
    }
    // Example: with holdMs 300, each poll returns here until 300 ms after the prompt was first
    // seen, and then the answer is typed.
    if (now - m_openedAt < std::chrono::milliseconds(answer.holdMs))
        return;
    ++m_next;
    m_answered = true;
    m_openFor.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - m_openedAt));
    TypeAnswer(modal, QString::fromStdString(answer.text));
    Click(modal, answer.ok ? IDOK : IDCANCEL);
}
