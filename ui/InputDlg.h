#pragma once
// Asks the operator for one line of text under a label chosen by the caller.
#include "platform/AfxWin.h"
#include "res/resource.h"

class CInputDlg : public CDialog {
public:
    explicit CInputDlg(CWnd* pParent = nullptr);

    enum { IDD = IDD_INPUT_DIALOG };

    CString m_strValue;
    CString m_strPrompt;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
