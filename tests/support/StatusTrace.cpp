/*
 * Finds a window's status line, the child whose control-id property equals AFX_IDW_STATUS_BAR, and
 * copies its text, warning flag and progress bar into a StatusShot. StatusOf takes one shot now.
 * StatusTrace connects to the line's textChanged signal, appends a shot at each change, and drops
 * the connection when destroyed so the lambda's captured this is not called again.
 */
#include "tests/support/StatusTrace.h"

#include "platform/StatusBar.h"
#include "platform/qt/QtHandles.h"
#include "platform/qt/StatusLine.h"

#include <QProgressBar>

#include <gtest/gtest.h>

namespace movaran::test {

namespace {

StatusLine* LineOf(QWidget* window) {
    if (window == nullptr)
        return nullptr;
    // The first child that carries the status bar's control id wins; other StatusLine children are
    // skipped.
    for (auto* line : window->findChildren<StatusLine*>())
        if (line->property(kControlIdProperty).toInt() == AFX_IDW_STATUS_BAR)
            return line;
    return nullptr;
}

StatusShot ShotOf(StatusLine* line) {
    StatusShot shot;
    // With no line the shot keeps its defaults: empty text, no warning, progress hidden at 0 of 0.
    if (line == nullptr)
        return shot;
    shot.text = line->windowText();
    shot.warning = line->warning();
    shot.progressShown = line->progressShown();
    shot.progressValue = line->progressBar()->value();
    shot.progressMaximum = line->progressBar()->maximum();
    return shot;
}

} // namespace

StatusShot StatusOf(QWidget* window) {
    StatusLine* line = LineOf(window);
    if (line == nullptr)
        ADD_FAILURE() << "the window has no status line";
    return ShotOf(line);
}

StatusTrace::StatusTrace(QWidget* window) {
    StatusLine* line = LineOf(window);
    if (line == nullptr) {
        ADD_FAILURE() << "the window has no status line";
        return;
    }
    m_connection = QObject::connect(line, &StatusLine::textChanged,
                                    [this, line] { m_shots.push_back(ShotOf(line)); });
}

StatusTrace::~StatusTrace() {
    QObject::disconnect(m_connection);
}

std::vector<std::string> StatusTrace::Texts() const {
    std::vector<std::string> texts;
    for (const StatusShot& shot : m_shots)
        texts.push_back(shot.text);
    return texts;
}

} // namespace movaran::test
