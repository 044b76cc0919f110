#pragma once
// Icons: each resource holds a large (32 x 32) and a small (16 x 16) image in XPM form.
#include "platform/Resources.h"
#include "platform/WinUser.h"

struct AfxIconImages {
    const char* const* xpmLarge;
    const char* const* xpmSmall;
};

// The icon is made once per resource and never released. Null without a running GUI.
HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName);
