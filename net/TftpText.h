#pragma once
// Text fields of TFTP packets: each text ends in one NUL; numbers are written as "%d".
// Each helper writes at area + offset and returns the offset just past its NUL, so that calls
// chain. None checks the area's size: the caller's buffer must hold the text.
#include "platform/WinTypes.h"

int AppendString(BYTE* area, int offset, const char* text);
int AppendNumber(BYTE* area, int offset, int value);
int AppendOption(BYTE* area, int offset, const char* name, int value);
