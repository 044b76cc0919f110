#pragma once
// The command line's front end: runs the command on the core event loop, without a window, and
// leaves the exit status with PostQuitMessage.
#include "cli/CommandLine.h"

#include <functional>

// loadImage loads the firmware image as start-up does: false when the program lacks it.
void RunCommandLine(const CCommandLine& commandLine, const std::function<bool()>& loadImage);
