/*
 * Entry point of the build without windows; argc and argv go straight to AfxConsoleMain.
 */
#include "platform/WinApp.h"

int main(int argc, char** argv) {
    return AfxConsoleMain(argc, argv);
}
