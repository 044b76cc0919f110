/*
 * Both stay null and zero until start-up sets them.
 */
#include "res/FirmwareImage.h"

const BYTE* g_pFirmwareImage = nullptr;
DWORD g_nFirmwareSize = 0;
