// The firmware image, type "FIRMWARE", identifier 129. Its bytes stay where the assembler put
// them, in the program's read-only data; nothing copies them.
#include "platform/Resources.h"
#include "res/resource.h"

#include <cstdint>

extern "C" const unsigned char movaran_firmware_image[];
extern "C" const std::uint32_t movaran_firmware_image_size;

namespace {

const AfxResource RESOURCE("FIRMWARE", MAKEINTRESOURCE(IDR_FIRMWARE), movaran_firmware_image,
                           movaran_firmware_image_size);

} // namespace
