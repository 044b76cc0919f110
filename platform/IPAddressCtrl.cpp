/*
 * Wraps the address field's IPM_ messages, each call being one SendMessage to the control.
 */
#include "platform/IPAddressCtrl.h"

int CIPAddressCtrl::GetAddress(DWORD& dwAddress) {
    // Zeroed first so that an unhandled message leaves 0.
    dwAddress = 0;
    return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&dwAddress)));
}

void CIPAddressCtrl::SetAddress(DWORD dwAddress) {
    SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(dwAddress));
}

void CIPAddressCtrl::ClearAddress() {
    SendMessage(IPM_CLEARADDRESS, 0, 0);
}

BOOL CIPAddressCtrl::IsBlank() {
    return static_cast<BOOL>(SendMessage(IPM_ISBLANK, 0, 0));
}
