#pragma once
// The UI thread's event loop: Qt's own poll-based dispatcher rather than GLib's main loop.
// Call before the application object exists.
void ChooseEventDispatcher();
