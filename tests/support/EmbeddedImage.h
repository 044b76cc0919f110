#pragma once
// Points the image globals at the image in the program's resources, found as start-up finds
// it, for tests that send the real image without running start-up. False when it is missing.
bool LoadEmbeddedImage();
