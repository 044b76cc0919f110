#pragma once
// The person at the keyboard: whenever a prompt opens over the main window, reads its label,
// waits as long as told, types the next answer and presses OK or Cancel. Works from a timer,
// so it also answers prompts opened inside the event loops of other waits.
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

struct Answer {
    std::string text;
    bool ok = true;
    int holdMs = 0; // how long the prompt stays open before the answer is typed
    // Runs once while the prompt is open, before the hold: a test on the timer clock moves
    // the clock here.
    std::function<void()> whileOpen = nullptr;

    Answer While(std::function<void()> action) && {
        whileOpen = std::move(action);
        return std::move(*this);
    }
};

inline Answer Type(std::string text) {
    return {std::move(text), true, 0};
}
inline Answer CancelIt() {
    return {{}, false, 0};
}

class Operator {
public:
    Operator(QWidget* mainWindow, std::vector<Answer> answers);

    // The labels of the prompts that opened, in order.
    const std::vector<std::string>& Labels() const { return m_labels; }
    // Whether a prompt is open now.
    bool PromptOpen() const { return m_prompt && m_prompt->isVisible(); }
    // How long each prompt stayed open, in order.
    const std::vector<std::chrono::milliseconds>& OpenFor() const { return m_openFor; }

private:
    void Look();

    QWidget* m_mainWindow;
    std::vector<Answer> m_answers;
    std::size_t m_next = 0;
    std::vector<std::string> m_labels;
    std::vector<std::chrono::milliseconds> m_openFor;
    QPointer<QWidget> m_prompt;
    bool m_answered = false;
    bool m_looking = false; // a prompt's whileOpen runs the event loop, and this timer with it
    std::chrono::steady_clock::time_point m_openedAt;
    QTimer m_poll;
};
