// Template of the main window.
#include "platform/DialogTemplate.h"
#include "platform/Resources.h"
#include "res/resource.h"

#include <iterator>

namespace {

// Update is the default push button, so Enter starts an update. Exit carries IDOK. The log is a
// read-only, multi-line edit with both scroll bars, and it scrolls on its own in both directions.
// The label "Address :" sits to the left of the address control and is right-aligned against it.
const DLGITEMTEMPLATE ITEMS[] = {
    {IDC_ADDRESS, WC_IPADDRESS, "IPAddress1", WS_TABSTOP, 55, 10, 100, 12},
    {IDC_SEARCH, WC_BUTTON, "Search", BS_PUSHBUTTON | WS_TABSTOP, 5, 30, 50, 14},
    {IDC_UPDATE, WC_BUTTON, "Update", BS_DEFPUSHBUTTON | WS_TABSTOP, 55, 30, 50, 14},
    {IDOK, WC_BUTTON, "Exit", BS_PUSHBUTTON | WS_TABSTOP, 105, 30, 50, 14},
    {IDC_LOG, WC_EDIT, "",
     ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER | WS_VSCROLL |
         WS_HSCROLL,
     5, 50, 160, 95},
    {IDC_STATIC, WC_STATIC, "Address :", SS_RIGHT | WS_GROUP, 0, 12, 50, 8},
};

// WS_VISIBLE shows the window as soon as it is made. WS_EX_APPWINDOW gives it its own taskbar
// entry. No WS_SYSMENU is set, so Exit is how the dialog ends.
const DLGTEMPLATE TEMPLATE = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
    WS_EX_APPWINDOW,
    0,
    0,
    169,
    150,
    "QRV508 D8161",
    12,
    "System",
    ITEMS,
    std::size(ITEMS),
};

const AfxResource RESOURCE(RT_DIALOG, MAKEINTRESOURCE(IDD_MAIN_DIALOG), &TEMPLATE, sizeof TEMPLATE);

} // namespace
