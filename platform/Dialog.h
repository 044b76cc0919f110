#pragma once
// A dialog built from a template of the program's resources and run modally: DoModal returns
// the code given to EndDialog, or -1 when the window cannot be made. While it runs, the event
// loop goes on dispatching everything; Enter presses the default button, Esc and the close box
// cancel.
#include "platform/Wnd.h"

class QEventLoop;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

protected:
    // The first data exchange, towards the controls. TRUE places the focus on the first
    // control with a tab stop.
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

private:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    int m_nModalResult = -1;
    bool m_bEnded = false;
    QEventLoop* m_pModalLoop = nullptr;
};
