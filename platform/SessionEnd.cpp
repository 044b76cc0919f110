#include "platform/SessionEnd.h"

#include "platform/TerminationSignals.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// What the display plugins say as the last thing before they end the process, on the UI
// thread or on a thread of their own, when the connection to the display breaks.
constexpr const char* kDisplayLostWords[] = {"The X11 connection broke",
                                             "The Wayland connection broke",
                                             "The Wayland connection experienced a fatal error"};
// The status a display plugin that ends the process gives it; the run ends with it too, should
// the plugin ever leave the process running.
constexpr int kDisplayLostExitCode = 1;
// How long a thread that saw the display go holds the process's end for the UI thread to tell
// the main window. The UI thread's handlers are short, and even a blocking connect goes on
// serving posted calls.
constexpr auto kUiThreadWait = std::chrono::seconds(2);

struct Watch {
    std::mutex mutex;
    std::condition_variable told;
    bool watching = false;
    bool telling = false; // the main window is being told, or has been
    bool toldAll = false;
    std::thread::id uiThread;
    QtMessageHandler previousHandler = nullptr;
};

Watch& TheWatch() {
    // Never destroyed: exit() reaches it from its handlers, among the static destructors.
    static auto* watch = new Watch;
    return *watch;
}

// On the UI thread: the main window hears once that the session ends.
void TellMainWindow() {
    Watch& watch = TheWatch();
    {
        const std::lock_guard lock(watch.mutex);
        if (!watch.watching || watch.telling)
            return;
        watch.telling = true;
    }
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_ENDSESSION, TRUE, 0);
    {
        const std::lock_guard lock(watch.mutex);
        watch.toldAll = true;
    }
    watch.told.notify_all();
}

bool Watching() {
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    return watch.watching;
}

bool OnUiThread() {
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    return std::this_thread::get_id() == watch.uiThread;
}

// The session ends under the run: the main window is told on the UI thread, and the event
// loops end with nExitCode (0: the process is ending already). From another thread, the UI
// thread is asked to, and this returns once it has, or after a while.
void EndSession(int nExitCode) {
    const auto end = [nExitCode] {
        if (!Watching())
            return;
        TellMainWindow();
        if (nExitCode != 0)
            PostQuitMessage(nExitCode);
    };
    if (OnUiThread())
        return end();
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, end, Qt::QueuedConnection);
    Watch& watch = TheWatch();
    std::unique_lock lock(watch.mutex);
    watch.told.wait_for(lock, kUiThreadWait, [&] { return !watch.watching || watch.toldAll; });
}

void NoteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QtMessageHandler previous;
    {
        Watch& watch = TheWatch();
        const std::lock_guard lock(watch.mutex);
        previous = watch.previousHandler;
    }
    if (previous != nullptr)
        previous(type, context, message);
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    for (const char* words : kDisplayLostWords)
        if (message.startsWith(QLatin1String(words)))
            return EndSession(kDisplayLostExitCode);
}

void EndSessionAtExit() {
    EndSession(0);
}

class SignalEnd : public ISignalListener {
public:
    void OnSignal(int nSignal) override { EndSession(128 + nSignal); }
};

SignalEnd g_signalEnd;

} // namespace

void WatchSessionEnd() {
    Watch& watch = TheWatch();
    {
        const std::lock_guard lock(watch.mutex);
        watch.watching = true;
        watch.telling = false;
        watch.toldAll = false;
        watch.uiThread = std::this_thread::get_id();
        watch.previousHandler = qInstallMessageHandler(NoteMessage);
    }
    static const bool atExit = std::atexit(EndSessionAtExit) == 0;
    (void)atExit;
    // Signals that cannot be caught end the process as they always did.
    if (!CatchTerminationSignals(&g_signalEnd))
        ReleaseTerminationSignals();
}

void EndSessionWatch() {
    ReleaseTerminationSignals(FALSE);
    Watch& watch = TheWatch();
    QtMessageHandler previous;
    {
        const std::lock_guard lock(watch.mutex);
        watch.watching = false;
        previous = watch.previousHandler;
        watch.previousHandler = nullptr;
    }
    watch.told.notify_all();
    qInstallMessageHandler(previous);
}
