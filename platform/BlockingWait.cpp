#include "platform/BlockingWait.h"

#include "platform/SocketNotifier.h"
#include "platform/TimerService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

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

void repaintWindows() {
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
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    for (;;) {
        repaintWindows();
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return 0;
        const int slice = remaining < 0
                              ? kRepaintSliceMs
                              : static_cast<int>(std::min<qint64>(remaining, kRepaintSliceMs));
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, slice);
        if (ready > 0)
            return entry.revents;
        if (ready < 0 && errno != EINTR)
            return -1;
    }
}
