// The log pane under floods, through the real main window, offscreen:
//   log_bench [--text-mb N] [--line-mb N] [--limit-s S] [--events-every N] [--rate R]
//             [--messages-s S]
// Text floods stop at the time limit and report how far they came.
#include "Floods.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Memory is printed in MB by integer division of kB by 1024. The rate shows as 0 when no time was
// measured.
void report_text(const char* name, const text_figures& f, std::size_t total) {
    const double mb = f.bytes / 1e6;
    std::printf("%-28s %6.2f of %.2f MB in %7.2f s: %8.3f MB/s", name, mb, total / 1e6, f.seconds,
                f.seconds > 0 ? mb / f.seconds : 0.0);
    if (f.last_mb_per_s > 0)
        std::printf(", last tenth %.3f MB/s", f.last_mb_per_s);
    std::printf("\n%-28s memory %ld -> %ld MB, pane holds %.2f MB, newest text %s\n", "",
                f.rss_before_kb / 1024, f.rss_after_kb / 1024, f.pane_bytes / 1e6,
                f.newest_shown ? "shown" : "MISSING");
}

} // namespace

int main(int argc, char** argv) {
    double text_mb = 10, line_mb = 1, limit_s = 120, messages_s = 30;
    unsigned rate = 2000, events_every = 1;
    // Arguments are read as flag and value pairs. A trailing flag with no value, and any unknown
    // flag, is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        // atof gives 0 for a value that is not a number. A 0 turns off the text flood, the
        // one-line flood, or the message flood.
        const double value = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--text-mb") == 0)
            text_mb = value;
        else if (std::strcmp(argv[i], "--line-mb") == 0)
            line_mb = value;
        else if (std::strcmp(argv[i], "--limit-s") == 0)
            limit_s = value;
        else if (std::strcmp(argv[i], "--events-every") == 0)
            events_every = std::max(1u, static_cast<unsigned>(value));
        else if (std::strcmp(argv[i], "--rate") == 0)
            rate = static_cast<unsigned>(value);
        else if (std::strcmp(argv[i], "--messages-s") == 0)
            messages_s = value;
    }
    // Line buffering makes each report appear as soon as it is printed, even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application object has to exist before any window is made by the floods below.
    QApplication application(argc, argv);

    if (text_mb > 0) {
        // Megabytes are decimal here: 10 gives 10,000,000 bytes.
        const auto total = static_cast<std::size_t>(text_mb * 1e6);
        report_text("80-character lines", flood_text(total, 80, limit_s, events_every), total);
    }
    if (line_mb > 0) {
        const auto total = static_cast<std::size_t>(line_mb * 1e6);
        report_text("one line", flood_text(total, 0, limit_s, events_every), total);
    }
    if (rate > 0 && messages_s > 0) {
        const message_figures m = flood_messages("127.0.0.9", rate, messages_s);
        std::printf("router messages at %u/s for %.0f s: %u sent, %u in the log (%.1f%%)\n", rate,
                    messages_s, m.sent, m.delivered, m.sent ? 100.0 * m.delivered / m.sent : 0.0);
    }
    return 0;
}
