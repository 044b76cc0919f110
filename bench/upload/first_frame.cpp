/*
 * Times how long the application takes to paint its first top-level window and reports it to the
 * benchmark. after_first_frame installs a filter on every event of the application. The filter
 * waits for the first paint of a top-level window, then removes itself. On the event loop's next
 * pass it writes one line through report_line, runs the caller's callback and deletes itself.
 * report_line writes only when MOVARAN_BENCH_REPORT_FD is set.
 */
#include "first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace upload_bench {

namespace {

class FirstFrame : public QObject {
public:
    explicit FirstFrame(std::function<void()> then) : m_then(std::move(then)) {}

protected:
    // Always returns false, so the paint still reaches the window and the filter only watches it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            // Watching every event of the application costs; it stops at once.
            QCoreApplication::instance()->removeEventFilter(this);
            QWidget* window = static_cast<QWidget*>(watched);
            // The zero-delay timer defers the reading until the paint has finished. The size is
            // captured by value, so the lambda keeps no widget pointer.
            QTimer::singleShot(0, [this, width = window->width(), height = window->height()] {
                timespec now{}, cpu{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                char line[128];
                std::snprintf(line, sizeof line, "shown %lld size %dx%d cpu %lld",
                              static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                              width, height,
                              static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
                report_line(line);
                m_then();
                // The filter was created with no parent, so it frees itself here, after the
                // callback has run.
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void after_first_frame(std::function<void()> then) {
    // If no top-level window ever paints, the filter stays installed and `then` never runs.
    QCoreApplication::instance()->installEventFilter(new FirstFrame(std::move(then)));
}

void report_line(const char* text) {
    const char* fd_text = std::getenv("MOVARAN_BENCH_REPORT_FD");
    if (fd_text == nullptr)
        return;
    const int fd = std::atoi(fd_text);
    // The newline is added here, so callers pass text without one. The result of write is
    // discarded.
    std::string line = std::string(text) + "\n";
    (void)!::write(fd, line.data(), line.size());
}

} // namespace upload_bench
