#pragma once
// The firmware image in the program's resources: set once by start-up before the main window
// exists, never changed or freed.
#include "platform/WinTypes.h"

extern const BYTE* g_pFirmwareImage;
extern DWORD g_nFirmwareSize;
