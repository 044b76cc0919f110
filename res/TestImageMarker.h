#pragma once
// How the generated stand-in for the firmware image begins, so that the program can tell it
// from firmware and say so.
inline constexpr char QRV508_TEST_IMAGE_MARKER[] = "QRV508 TEST IMAGE - NOT FIRMWARE.";
