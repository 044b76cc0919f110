# cmake -DIMAGE=<image> -DTEMPLATE=<FirmwareDigest.cpp.in> -DOUTPUT=<file> -P FirmwareDigest.cmake
# Writes the source that carries the image's SHA-256.
file(SHA256 "${IMAGE}" FIRMWARE_SHA256)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
# The build runs this when the image or the template is newer than the output.
file(TOUCH_NOCREATE "${OUTPUT}")
