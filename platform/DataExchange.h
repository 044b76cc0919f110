#pragma once
// Data exchange between a dialog's controls and its members, in the direction the exchange
// object gives.
#include "platform/CString.h"
#include "platform/Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// The control's text to or from the string.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// Attaches the control object to the dialog's control at the first exchange; nothing later.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
