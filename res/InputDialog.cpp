// Template of the input prompt.
#include "platform/DialogTemplate.h"
#include "platform/Resources.h"
#include "res/resource.h"

#include <iterator>

namespace {

// The prompt label starts empty. Right-aligned and ending at x 54, it ends just before the edit
// box at x 60. WS_GROUP ends the buttons' group. ES_AUTOHSCROLL lets the input run past the box's
// width.
const DLGITEMTEMPLATE ITEMS[] = {
    {IDC_INPUT_TEXT, WC_EDIT, "", ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 60, 7, 105,
     12},
    {IDOK, WC_BUTTON, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 32, 30, 50, 14},
    {IDCANCEL, WC_BUTTON, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 92, 30, 50, 14},
    {IDC_INPUT_PROMPT, WC_STATIC, "", SS_RIGHT | WS_GROUP, 0, 9, 54, 8},
};

// The four zero-free numbers give a 174 by 50 box. The System font at size 10 makes its dialog
// units slightly larger than the About box's units.
const DLGTEMPLATE TEMPLATE = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    174,
    50,
    "Input",
    10,
    "System",
    ITEMS,
    std::size(ITEMS),
};

const AfxResource RESOURCE(RT_DIALOG, MAKEINTRESOURCE(IDD_INPUT_DIALOG), &TEMPLATE,
                           sizeof TEMPLATE);

} // namespace
