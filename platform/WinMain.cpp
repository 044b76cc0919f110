#include "platform/WinMain.h"

#include "platform/EventDispatcher.h"
#include "platform/SessionEnd.h"
#include "platform/TerminationSignals.h"

#include <QApplication>

int AfxWinMain(int& argc, char** argv) {
    HoldTerminationSignals();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    ChooseEventDispatcher();
    if (!app->NeedsWindow(argc, argv)) {
        // No platform plugin is loaded, so no display is needed.
        QCoreApplication application(argc, argv);
        return AfxRunApp(app);
    }
    QApplication application(argc, argv);
    // Hiding a dialog must never end the modal loops that run beneath it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Held until now: a signal that came while the GUI started is told like any other.
    WatchSessionEnd();
    const int code = AfxRunApp(app);
    EndSessionWatch();
    return code;
}
