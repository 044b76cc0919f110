#pragma once
// The floods the log bench drives through the real main window, offscreen.
#include <cstddef>

struct text_figures {
    std::size_t bytes = 0; // appended before the time ran out
    double seconds = 0;
    double last_mb_per_s = 0; // over the last tenth of what was appended
    long rss_before_kb = 0;
    long rss_after_kb = 0;
    std::size_t pane_bytes = 0; // what the pane holds at the end
    bool newest_shown = false;  // the pane's text ends with the last piece appended
};

// total bytes of text, appended as the login appends what it reads: pieces of up to 1024 bytes,
// the event loop (paints included) running after every events_every of them. line_length 0: no
// line breaks.
text_figures flood_text(std::size_t total, std::size_t line_length, double time_limit_s,
                        unsigned events_every);

struct message_figures {
    unsigned sent = 0;
    unsigned delivered = 0; // distinct messages found in the log
    double seconds = 0;
};

// ERROR 65535 messages from a router on address to the window's upload socket, `rate` a second
// for `seconds`, while the window appends each to its log.
message_figures flood_messages(const char* address, unsigned rate, double seconds);

long resident_kb();
