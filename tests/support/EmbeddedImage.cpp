/*
 * Finds the FIRMWARE resource IDR_FIRMWARE in the current resource module and points the image
 * globals at its locked bytes and size.
 */
#include "tests/support/EmbeddedImage.h"

#include "res/FirmwareImage.h"
#include "platform/AfxWin.h"
#include "res/resource.h"

bool LoadEmbeddedImage() {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResource(module, MAKEINTRESOURCE(IDR_FIRMWARE), "FIRMWARE");
    if (found == nullptr)
        return false;
    g_pFirmwareImage = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    g_nFirmwareSize = SizeofResource(module, found);
    // A missing resource leaves the globals as they were, and a found but empty one still reports
    // failure.
    return g_pFirmwareImage != nullptr && g_nFirmwareSize > 0;
}
