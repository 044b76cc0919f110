#pragma once
// Starts the socket layer. On Linux that means a write to a connection the peer has closed
// must come back as an error and never end the process with SIGPIPE.
#include "platform/WinTypes.h"

BOOL AfxSocketInit();
