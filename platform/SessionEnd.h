#pragma once
// The end of the window's session, however it comes: a termination signal (a desktop's logout
// sends SIGTERM and SIGHUP, a terminal's Ctrl+C SIGINT), the display going away (an X server
// that dies, a Wayland compositor that quits), or exit() called while the application runs.
// The main window hears of it as WM_ENDSESSION, once, on the UI thread, before the process
// ends, so that it can tell its peers; what it does there must need no drawing and no event
// loop, for the display may be gone and the process with it right after. Then:
// - a signal ends every event loop, and the process ends with 128 + the signal;
// - the display's plugin ends the process itself (status 1), at once;
// - an exit() goes on as it was called.

// From the start of the run with windows (the GUI exists; the signals are held since the
// start of the process) until EndSessionWatch.
void WatchSessionEnd();
// The run has come back: nothing more is told, and the signals are held until the process
// ends, which has its status by now.
void EndSessionWatch();
