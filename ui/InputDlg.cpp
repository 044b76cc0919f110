/*
 * Shows m_strPrompt above an edit field; the typed line lands in m_strValue through data exchange.
 */
#include "ui/InputDlg.h"

BEGIN_MESSAGE_MAP(CInputDlg, CDialog)
END_MESSAGE_MAP()

CInputDlg::CInputDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

void CInputDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_INPUT_TEXT, m_strValue);
    DDX_Text(pDX, IDC_INPUT_PROMPT, m_strPrompt);
}
