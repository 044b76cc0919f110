#include "platform/TimerService.h"

#include "platform/TimerClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr qint64 kNsPerMs = 1000000;

struct Entry {
    std::unique_ptr<QTimer> timer; // on the real clock only
    TIMERPROC proc = nullptr;
    int period = 0;        // ms, as last set
    qint64 firesAt = 0;    // ns on the service's clock: when the timer fires next
    bool deferred = false; // restarted to a later expiry without touching the Qt timer
    qint64 dueAt = 0;      // ns: that later expiry
    quint64 armedAs = 0;   // manual clock: order of arming, for timers due at the same moment
};

class TimerService {
public:
    static TimerService& instance() {
        // Never destroyed: a timer still set when the process ends (by exit() from inside the
        // event loop, or after the application object) is killed by nobody, and its Qt timer must
        // not be deleted once Qt has gone.
        static auto* service = new TimerService;
        return *service;
    }

    UINT_PTR set(UINT_PTR id, UINT elapse, TIMERPROC proc) {
        if (!QCoreApplication::instance() || proc == nullptr || elapse > INT_MAX)
            return 0;
        if (auto found = m_timers.find(id); found != m_timers.end()) {
            Entry& entry = found->second;
            entry.proc = proc;
            entry.period = static_cast<int>(elapse);
            if (m_manual) {
                armManual(entry);
                return id;
            }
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
        if (m_manual) {
            armManual(entry);
            return newId;
        }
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
        if (found->second.timer) {
            found->second.timer->stop();
            found->second.timer.release()->deleteLater();
        }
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

    qint64 nowMs() const { return m_manual ? m_manualNow / kNsPerMs : m_clock.elapsed(); }

    bool useManualClock(bool manual) {
        // Timers armed on one clock cannot be carried over to the other.
        if (!m_timers.empty())
            return false;
        m_manual = manual;
        m_manualNow = 0;
        return true;
    }

    void advance(UINT ms) {
        if (!m_manual)
            return;
        const qint64 until = m_manualNow + kNsPerMs * ms;
        while (const UINT_PTR id = nextDueBy(until)) {
            Entry& entry = m_timers.at(id);
            m_manualNow = entry.firesAt;
            armManual(entry);
            if (m_holds > 0)
                holdExpiry(id);
            else
                deliverThroughLoop(id);
        }
        m_manualNow = std::max(m_manualNow, until);
    }

private:
    UINT_PTR nextFreeId() {
        do {
            m_lastId = m_lastId >= INT_MAX ? 1 : m_lastId + 1;
        } while (m_timers.contains(m_lastId));
        return m_lastId;
    }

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
            holdExpiry(id);
            return;
        }
        deliver(id);
    }

    void holdExpiry(UINT_PTR id) {
        // Like a message queue, one pending expiry per timer.
        if (std::find(m_held.begin(), m_held.end(), id) == m_held.end())
            m_held.push_back(id);
    }

    void deliver(UINT_PTR id) {
        auto found = m_timers.find(id);
        if (found == m_timers.end())
            return;
        found->second.proc(nullptr, WM_TIMER, id, static_cast<DWORD>(nowMs()));
    }

    // Manual clock: the next expiry is one period from now; a zero period counts as 1 ms, so
    // that moving the clock always ends.
    void armManual(Entry& entry) {
        entry.firesAt = m_manualNow + kNsPerMs * std::max(entry.period, 1);
        entry.armedAs = ++m_armings;
    }

    // The timer that falls due first, no later than until; 0 if none does.
    UINT_PTR nextDueBy(qint64 until) const {
        UINT_PTR next = 0;
        const Entry* first = nullptr;
        for (const auto& [id, entry] : m_timers) {
            if (entry.firesAt > until)
                continue;
            if (first == nullptr || entry.firesAt < first->firesAt ||
                (entry.firesAt == first->firesAt && entry.armedAs < first->armedAs)) {
                first = &entry;
                next = id;
            }
        }
        return next;
    }

    // As a Qt timer's expiry comes: from the event loop, which also serves whatever else is
    // waiting. The clock moves on only once the expiry has been handled.
    void deliverThroughLoop(UINT_PTR id) {
        auto handled = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, id, handled] {
                *handled = true;
                deliver(id);
            },
            Qt::QueuedConnection);
        while (!*handled)
            QCoreApplication::processEvents();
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
    bool m_manual = false;
    qint64 m_manualNow = 0; // ns
    quint64 m_armings = 0;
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

ULONGLONG TimerClockNow() {
    return static_cast<ULONGLONG>(TimerService::instance().nowMs());
}

BOOL UseManualTimerClock() {
    return TimerService::instance().useManualClock(true) ? TRUE : FALSE;
}

BOOL UseRealTimerClock() {
    return TimerService::instance().useManualClock(false) ? TRUE : FALSE;
}

void AdvanceTimerClock(UINT ms) {
    TimerService::instance().advance(ms);
}
