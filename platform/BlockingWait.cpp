#include "platform/BlockingWait.h"

#include "platform/SocketNotifier.h"
#include "platform/TimerClock.h"
#include "platform/TimerService.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace {

// Bounds how stale a window may look while the call waits.
constexpr int kRepaintSliceMs = 15;

class HeldEvents {
public:
    HeldEvents() {
        HoldTimerExpiries();
        HoldSocketNotifications();
    }
    ~HeldEvents() {
        ReleaseSocketNotifications();
        ReleaseTimerExpiries();
    }
    HeldEvents(const HeldEvents&) = delete;
    HeldEvents& operator=(const HeldEvents&) = delete;
};

void RepaintWindows() {
    if (QCoreApplication::instance() == nullptr)
        return;
    // Posted paints and exposures run; input and socket readiness stay queued. Timer
    // expiries of the system's code are held by the timer service.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers);
}

} // namespace

int WaitForSocket(int fd, short events, int timeoutMs) {
    const HeldEvents held;
    // On the timers' clock: a test that moves that clock moves this limit with it.
    const ULONGLONG deadline = TimerClockNow() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    for (;;) {
        RepaintWindows();
        int slice = kRepaintSliceMs;
        if (timeoutMs >= 0) {
            const ULONGLONG now = TimerClockNow();
            if (now >= deadline)
                return 0;
            slice = static_cast<int>(std::min<ULONGLONG>(deadline - now, kRepaintSliceMs));
        }
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, slice);
        if (ready > 0)
            return entry.revents;
        if (ready < 0 && errno != EINTR)
            return -1;
    }
}
