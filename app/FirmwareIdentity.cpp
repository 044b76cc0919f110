/*
 * Describes a firmware buffer by its size, its SHA-256 in hex, and whether it begins with the
 * test-image marker. IdentifyFirmware always hashes the buffer it is given. GetFirmwareIdentity
 * builds the embedded image's identity once, in a function-local static, and prefers the digest
 * stored beside the image. It hashes only when that digest cannot be matched to the image. The
 * shared image pointer and size have to be set before its first call, because later calls return
 * the identity fixed then.
 */
#include "app/FirmwareIdentity.h"

#include "app/FirmwareImage.h"
#include "platform/Resources.h"
#include "platform/Sha256.h"
#include "res/TestImageMarker.h"
#include "ui/resource.h"

#include <cstring>
#include <utility>

namespace {

CFirmwareIdentity Identify(const BYTE* pImage, DWORD nSize, std::string strSha256) {
    CFirmwareIdentity identity;
    identity.nSize = nSize;
    identity.strSha256 = std::move(strSha256);
    // sizeof counts the literal's terminating zero, so one is taken off to leave only the marker's
    // own bytes.
    const std::size_t markerLength = sizeof QRV508_TEST_IMAGE_MARKER - 1;
    // Only the buffer's prefix is compared; a buffer shorter than the marker is never a test
    // image.
    identity.bTestImage =
        nSize >= markerLength && std::memcmp(pImage, QRV508_TEST_IMAGE_MARKER, markerLength) == 0;
    return identity;
}

// The build works out the embedded image's SHA-256 beside embedding it, so that start-up does
// not read the whole image to name it. Empty unless pImage is that very image.
std::string BuiltDigestOf(const BYTE* pImage, DWORD nSize) {
    HINSTANCE hInstance = AfxGetResourceHandle();
    HRSRC hImage = FindResource(hInstance, MAKEINTRESOURCE(IDR_FIRMWARE), "FIRMWARE");
    HRSRC hDigest = FindResource(hInstance, MAKEINTRESOURCE(IDR_FIRMWARE), "FIRMWARE_SHA256");
    // The stored digest is used only when the caller's pointer and size are exactly the embedded
    // resource's. A copy of the image, or a different buffer, falls through to an empty result.
    if (hImage == nullptr || hDigest == nullptr ||
        LockResource(LoadResource(hInstance, hImage)) != pImage ||
        SizeofResource(hInstance, hImage) != nSize)
        return {};
    // The digest resource is copied byte for byte at its resource size, with no terminator
    // expected.
    return std::string(static_cast<const char*>(LockResource(LoadResource(hInstance, hDigest))),
                       SizeofResource(hInstance, hDigest));
}

} // namespace

CFirmwareIdentity IdentifyFirmware(const BYTE* pImage, DWORD nSize) {
    return Identify(pImage, nSize, Sha256Hex(pImage, nSize));
}

const CFirmwareIdentity& GetFirmwareIdentity() {
    static const CFirmwareIdentity identity = [] {
        std::string strSha256 = BuiltDigestOf(g_pFirmwareImage, g_nFirmwareSize);
        // An empty stored digest means hashing the whole image at first use.
        if (strSha256.empty())
            strSha256 = Sha256Hex(g_pFirmwareImage, g_nFirmwareSize);
        return Identify(g_pFirmwareImage, g_nFirmwareSize, std::move(strSha256));
    }();
    return identity;
}
