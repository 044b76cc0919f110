#pragma once
// For processes that the benchmark starts: notes when the first window has painted its first
// frame, and tells the benchmark through the descriptor in MOVARAN_BENCH_REPORT_FD.
#include <functional>

namespace upload_bench {

// Call with a QApplication in place: `then` runs on the event loop's next pass after the
// first paint of a top-level window, once "shown <CLOCK_MONOTONIC ns> size <w>x<h> cpu <ns>"
// (the process's CPU so far, all threads) has been reported.
void after_first_frame(std::function<void()> then);

// One line to the benchmark; nothing when no descriptor was given.
void report_line(const char* text);

} // namespace upload_bench
