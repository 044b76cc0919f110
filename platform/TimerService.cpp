#include "platform/TimerService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct Entry {
    std::unique_ptr<QTimer> timer;
    TIMERPROC proc = nullptr;
    int period = 0;        // ms, as last set
    qint64 firesAt = 0;    // ns on the service's clock: when the Qt timer fires next
    bool deferred = false; // restarted to a later expiry without touching the Qt timer
    qint64 dueAt = 0;      // ns: that later expiry
};

class TimerService {
public:
    static TimerService& instance() {
        static TimerService service;
        return service;
    }

    UINT_PTR set(UINT_PTR id, UINT elapse, TIMERPROC proc) {
        if (!QCoreApplication::instance() || proc == nullptr || elapse > INT_MAX)
            return 0;
        if (auto found = m_timers.find(id); found != m_timers.end()) {
            Entry& entry = found->second;
            entry.proc = proc;
            entry.period = static_cast<int>(elapse);
            const qint64 due = m_clock.nsecsElapsed() + kNsPerMs * elapse;
            // Restarting a Qt timer allocates inside Qt. A timer restarted for every packet
            // and firing rarely is better left running: when it fires before the new expiry,
            // it is armed again for the rest.
            if (entry.timer->isActive() && entry.firesAt <= due) {
                entry.deferred = true;
                entry.dueAt = due;
            } else {
                arm(entry, entry.period);
            }
            return id;
        }
        const UINT_PTR newId = nextFreeId();
        Entry& entry = m_timers[newId];
        entry.proc = proc;
        entry.period = static_cast<int>(elapse);
        entry.timer = std::make_unique<QTimer>();
        entry.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(entry.timer.get(), &QTimer::timeout, [this, newId] { expired(newId); });
        arm(entry, entry.period);
        return newId;
    }

    bool kill(UINT_PTR id) {
        auto found = m_timers.find(id);
        if (found == m_timers.end())
            return false;
        // deleteLater: the timer may be killed from inside its own timeout signal.
        found->second.timer->stop();
        found->second.timer.release()->deleteLater();
        m_timers.erase(found);
        // A held expiry of a killed timer must not reach a later timer that reuses the number.
        std::erase(m_held, id);
        return true;
    }

    void hold() { ++m_holds; }

    void release() {
        if (m_holds == 0 || --m_holds > 0)
            return;
        // Delivered from the event loop, never from inside the call that released the hold.
        for (UINT_PTR id : std::exchange(m_held, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this, id] { deliver(id); }, Qt::QueuedConnection);
    }

private:
    UINT_PTR nextFreeId() {
        do {
            m_lastId = m_lastId >= INT_MAX ? 1 : m_lastId + 1;
        } while (m_timers.contains(m_lastId));
        return m_lastId;
    }

    static constexpr qint64 kNsPerMs = 1000000;

    void arm(Entry& entry, int ms) {
        entry.deferred = false;
        entry.timer->start(ms);
        entry.firesAt = m_clock.nsecsElapsed() + kNsPerMs * ms;
    }

    void expired(UINT_PTR id) {
        auto found = m_timers.find(id);
        if (found == m_timers.end())
            return;
        Entry& entry = found->second;
        const qint64 now = m_clock.nsecsElapsed();
        if (entry.deferred && now < entry.dueAt) {
            arm(entry, static_cast<int>((entry.dueAt - now + kNsPerMs - 1) / kNsPerMs));
            return;
        }
        // Back to the timer's own period after a shortened run; else it repeats as it is.
        if (entry.deferred || entry.timer->interval() != entry.period)
            arm(entry, entry.period);
        else
            entry.firesAt = now + kNsPerMs * entry.period;
        if (m_holds > 0) {
            // Like a message queue, one pending expiry per timer.
            if (std::find(m_held.begin(), m_held.end(), id) == m_held.end())
                m_held.push_back(id);
            return;
        }
        deliver(id);
    }

    void deliver(UINT_PTR id) {
        auto found = m_timers.find(id);
        if (found == m_timers.end())
            return;
        found->second.proc(nullptr, WM_TIMER, id, static_cast<DWORD>(m_clock.elapsed()));
    }

    std::unordered_map<UINT_PTR, Entry> m_timers;
    std::vector<UINT_PTR> m_held;
    int m_holds = 0;
    UINT_PTR m_lastId = 0;
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
};

} // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    if (hWnd != nullptr)
        return 0;
    return TimerService::instance().set(nIDEvent, uElapse, lpTimerFunc);
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    if (hWnd != nullptr)
        return FALSE;
    return TimerService::instance().kill(uIDEvent) ? TRUE : FALSE;
}

void HoldTimerExpiries() {
    TimerService::instance().hold();
}

void ReleaseTimerExpiries() {
    TimerService::instance().release();
}
