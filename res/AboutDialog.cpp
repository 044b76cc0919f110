// Template of the About box.
#include "platform/DialogTemplate.h"
#include "platform/Resources.h"
#include "res/resource.h"

#include <iterator>

namespace {

// The icon takes icon 128 (IDR_MAINFRAME). SS_NOPREFIX shows an ampersand in the version text as
// it stands. The OK button is the default push button, so Enter closes the box.
const DLGITEMTEMPLATE ITEMS[] = {
    {IDC_STATIC, WC_STATIC, MAKEINTRESOURCE(IDR_MAINFRAME), SS_ICON, 11, 17, 20, 20},
    {IDC_STATIC, WC_STATIC, "Movaran Version 1.0", SS_LEFT | SS_NOPREFIX | WS_GROUP, 40, 10, 119,
     8},
    {IDOK, WC_BUTTON, "OK", BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 178, 7, 50, 14},
};

// A modal frame with a caption and a system menu, in 8-point MS Sans Serif. std::size keeps the
// item count in step with ITEMS.
const DLGTEMPLATE TEMPLATE = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    0,
    235,
    55,
    "About Movaran",
    8,
    "MS Sans Serif",
    ITEMS,
    std::size(ITEMS),
};

const AfxResource RESOURCE(RT_DIALOG, MAKEINTRESOURCE(IDD_ABOUTBOX), &TEMPLATE, sizeof TEMPLATE);

} // namespace
