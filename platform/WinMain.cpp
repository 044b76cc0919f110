#include "platform/WinMain.h"

#include "platform/EventDispatcher.h"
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
    // The window ends on a signal as it always has.
    ReleaseTerminationSignals();
    QApplication application(argc, argv);
    // Hiding a dialog must never end the modal loops that run beneath it.
    QApplication::setQuitOnLastWindowClosed(false);
    return AfxRunApp(app);
}
