#include "platform/qt/RedrawPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QWidget>
#include <QWindow>

RedrawPacer::RedrawPacer(QWidget* window) : QObject(window), m_window(window) {
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &RedrawPacer::drawHeld);
    m_window->installEventFilter(this);
}

RedrawPacer* RedrawPacer::of(QWidget* widget) {
    QWidget* window = widget->window();
    if (auto* pacer = window->findChild<RedrawPacer*>(QString(), Qt::FindDirectChildrenOnly))
        return pacer;
    return new RedrawPacer(window);
}

void RedrawPacer::pace(int intervalMs) {
    m_nIntervalMs = intervalMs > 0 ? intervalMs : 0;
    watchHandle();
    if (m_nIntervalMs == 0) {
        if (m_bUpdateHeld || m_bExposeHeld)
            m_due.start(0);
    } else if (m_due.isActive() && m_due.remainingTime() > m_nIntervalMs) {
        m_due.start(m_nIntervalMs);
    }
}

// The native window comes and goes with the widget's visibility: looked for at each start.
void RedrawPacer::watchHandle() {
    QWindow* handle = m_window->windowHandle();
    if (handle == m_handle)
        return;
    if (m_handle != nullptr)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle != nullptr)
        m_handle->installEventFilter(this);
}

bool RedrawPacer::eventFilter(QObject* watched, QEvent* event) {
    if (m_nIntervalMs == 0)
        return false;
    // The widget's repaints and flushes wait for its update request; an exposure of a window
    // that keeps its pixels needs only a flush, and so can wait as well. One that hides the
    // window changes its state and goes on at once.
    if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        m_bUpdateHeld = true;
        hold();
        return true;
    }
    if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
        m_bExposeHeld = true;
        hold();
        return true;
    }
    return false;
}

void RedrawPacer::hold() {
    if (!m_due.isActive())
        m_due.start(m_nIntervalMs);
}

void RedrawPacer::drawHeld() {
    const bool update = m_bUpdateHeld;
    const bool expose = m_bExposeHeld;
    m_bUpdateHeld = m_bExposeHeld = false;
    const int interval = m_nIntervalMs;
    // What is drawn here must not be held again.
    m_nIntervalMs = 0;
    if (expose && m_handle != nullptr && m_handle->isExposed()) {
        // The whole window: the parts exposed meanwhile are not kept apart.
        QExposeEvent exposure(QRegion(QRect(QPoint(), m_handle->size())));
        QCoreApplication::sendEvent(m_handle, &exposure);
    }
    // After an exposure too: until the request it made comes through, the window would never
    // ask to be drawn again.
    if (update) {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_window, &request);
    }
    m_nIntervalMs = interval;
}
