// Text appended to the log as fast as the window takes it.
#include "Floods.h"

#include "ui/FirmwareDlg.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using clock_type = std::chrono::steady_clock;

// The piece size matches the 1024-byte pieces that flood_text is documented to append.
constexpr std::size_t piece_size = 1024;

// Printable lines of line_length bytes, CR LF included; one endless line when it is 0.
std::string make_text(std::size_t total, std::size_t line_length) {
    std::string text;
    text.reserve(total);
    std::size_t column = 0;
    unsigned counter = 0;
    while (text.size() < total) {
        // The break comes at line_length - 2 characters, so each line is line_length bytes with CR
        // LF included. For example, 80 gives 78 letters and CR LF.
        if (line_length != 0 && column == line_length - 2) {
            text += "\r\n";
            column = 0;
            continue;
        }
        // The letters cycle a to z continuously, across line breaks.
        text += static_cast<char>('a' + counter++ % 26);
        ++column;
    }
    // A CR LF added at the end can pass total by one byte; resize cuts it back.
    text.resize(total);
    return text;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

} // namespace

// Reads the VmRSS figure, in kB, from the process status file. Returns 0 where that file cannot be
// opened.
long resident_kb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(status);
    return kb;
}

text_figures flood_text(std::size_t total, std::size_t line_length, double time_limit_s,
                        unsigned events_every) {
    const std::string text = make_text(total, line_length);
    text_figures figures;
    CFirmwareDlg dlg;
    QTimer::singleShot(0, [&] {
        // Pending events, the window's first paint included, are run before the memory baseline
        // and the clock start.
        QCoreApplication::processEvents();
        figures.rss_before_kb = resident_kb();
        const clock_type::time_point start = clock_type::now();
        // The offset where the last tenth begins; for 10,000,000 bytes it is 9,000,000.
        const std::size_t last_tenth = total - total / 10;
        clock_type::time_point last_start = start;
        std::string piece;
        std::size_t at = 0;
        unsigned pieces = 0;
        while (at < total && seconds_since(start) < time_limit_s) {
            // The last-tenth clock starts at the piece that reaches or crosses that offset.
            if (at < last_tenth && at + piece_size >= last_tenth)
                last_start = clock_type::now();
            // Near the end, assign takes only what remains, so the last piece can be shorter than
            // 1024 bytes.
            piece.assign(text, at, piece_size);
            dlg.AppendText(piece.c_str());
            at += piece.size();
            // processEvents runs after every events_every pieces; main keeps this value at least
            // 1, so the modulo never divides by zero.
            if (++pieces % events_every == 0)
                QCoreApplication::processEvents();
        }
        figures.bytes = at;
        figures.seconds = seconds_since(start);
        // The last-tenth rate is set only when the whole text went in before the time limit;
        // otherwise it stays 0 and is not printed.
        if (at == total)
            figures.last_mb_per_s =
                (total - last_tenth) / 1e6 /
                std::chrono::duration<double>(clock_type::now() - last_start).count();
        figures.rss_after_kb = resident_kb();
        CString shown;
        dlg.GetDlgItem(IDC_LOG)->GetWindowText(shown);
        figures.pane_bytes = shown.size();
        // The pane counts as showing the newest text only if it ends with the last piece appended.
        figures.newest_shown = shown.size() >= piece.size() &&
                               shown.compare(shown.size() - piece.size(), piece.size(), piece) == 0;
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    return figures;
}
