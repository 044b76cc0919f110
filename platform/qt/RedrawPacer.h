// Private to the platform layer: only platform/ and the test helpers can include it.
#pragma once
// Internal: holds back a top-level widget's repaints and the flushes of its exposed parts, and
// brings its pixels up to date at most once per interval, while its owner asks for it. Its
// widgets' texts, states and accessibility events are not held: only their drawing.
#include <QObject>
#include <QTimer>

class QWidget;
class QWindow;

class RedrawPacer : public QObject {
    Q_OBJECT

public:
    explicit RedrawPacer(QWidget* window);

    // The pacer of the widget's window, made the first time it is asked for.
    static RedrawPacer* of(QWidget* widget);

    // Anything held from now on waits at most intervalMs; 0 ends the pacing and draws at the
    // next pass of the event loop whatever is held.
    void pace(int intervalMs);
    bool pacing() const { return m_nIntervalMs > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hold();
    void drawHeld();
    void watchHandle();

    QWidget* m_window;
    QWindow* m_handle = nullptr;
    QTimer m_due;
    int m_nIntervalMs = 0;
    bool m_bUpdateHeld = false;
    bool m_bExposeHeld = false;
};
