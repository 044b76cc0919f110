/*
 * Describes a firmware image by its size, its SHA-256 in hex and whether it begins with the
 * test-image marker. GetFirmwareIdentity does this once for the embedded image and keeps the
 * result in a function-local static, so it must first be called after start-up has set
 * g_pFirmwareImage.
 */
#include "res/FirmwareIdentity.h"

#include "platform/Sha256.h"
#include "res/FirmwareImage.h"
#include "res/TestImageMarker.h"

#include <cstring>

CFirmwareIdentity IdentifyFirmware(const BYTE* pImage, DWORD nSize) {
    CFirmwareIdentity identity;
    identity.nSize = nSize;
    identity.strSha256 = Sha256Hex(pImage, nSize);
    // The marker is a string literal, so sizeof counts its terminating NUL, which the image need
    // not hold.
    const std::size_t markerLength = sizeof QRV508_TEST_IMAGE_MARKER - 1;
    identity.bTestImage =
        nSize >= markerLength && std::memcmp(pImage, QRV508_TEST_IMAGE_MARKER, markerLength) == 0;
    return identity;
}

const CFirmwareIdentity& GetFirmwareIdentity() {
    static const CFirmwareIdentity identity = IdentifyFirmware(g_pFirmwareImage, g_nFirmwareSize);
    return identity;
}
