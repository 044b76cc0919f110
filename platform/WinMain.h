#pragma once
// The start of the program with windows.
#include "platform/WinApp.h"

// The body of the program's main: a GUI when the application's NeedsWindow says so, else the
// core event loop alone, with no display needed.
int AfxWinMain(int& argc, char** argv);
