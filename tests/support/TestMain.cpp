// The tests' main: a QApplication on the program's event loop and the offscreen platform
// (unless told otherwise), then every test.
#include "platform/EventDispatcher.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The event loop the program runs on.
    ChooseEventDispatcher();
    QApplication application(argc, argv);
    // Hiding a dialog must never end the modal loops beneath it.
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
