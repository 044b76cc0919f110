#pragma once
// What the operator is told about the embedded image: its size, its SHA-256, and whether it is
// the generated test image rather than firmware. Worked out once, after start-up loaded it.
#include "platform/WinTypes.h"

#include <string>

struct CFirmwareIdentity {
    DWORD nSize = 0;
    std::string strSha256; // 64 lower-case hex digits
    bool bTestImage = false;
};

// The identity of g_pFirmwareImage; computed at the first call.
const CFirmwareIdentity& GetFirmwareIdentity();
// The same for any image, for tests.
CFirmwareIdentity IdentifyFirmware(const BYTE* pImage, DWORD nSize);
