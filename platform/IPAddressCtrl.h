#pragma once
// The IPv4 address field: four octet fields read and set as one 32-bit number in host byte
// order, first octet in the most significant byte. A blank field reads as 0.
#include "platform/Wnd.h"

class CIPAddressCtrl : public CWnd {
public:
    // Returns the number of fields that are not blank.
    int GetAddress(DWORD& dwAddress);
    void SetAddress(DWORD dwAddress);
    void ClearAddress();
    BOOL IsBlank();
};
