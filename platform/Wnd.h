#pragma once
// A window as the system's code sees it: a handle, messages sent to it, and the operations on
// it. Top-level windows are dialogs (CDialog); child windows are the controls of a dialog.
#include "platform/CString.h"
#include "platform/MessageMap.h"
#include "platform/WinUser.h"

#include <memory>

class CDataExchange;
class CMenu;

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The object attached to the window, if any.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // The attached object, or one the window keeps for as long as it exists.
    static CWnd* FromHandle(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int nID) const;
    // Returns TRUE when the window was disabled before the call.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    void SetWindowText(LPCTSTR lpszString);
    // What a screen reader calls the window, where its text does not name it.
    void SetAccessibleName(LPCTSTR lpszName);
    // While paced, the pixels of the window (and of its top-level window) follow its changes by
    // at most nMaxLagMs; its texts, states and accessibility stay immediate. 0 ends the pacing
    // and draws whatever waits at the next pass of the event loop.
    void PaceRedraw(UINT nMaxLagMs);
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    BOOL IsIconic() const;
    void GetClientRect(LPRECT lpRect) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    // FALSE gives the window's own system menu, TRUE restores the default one and gives null.
    CMenu* GetSystemMenu(BOOL bRevert);
    BOOL DestroyWindow();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // TRUE: from the controls into the members; FALSE: from the members into the controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();
    afx_msg void OnEndSession(BOOL bEnding);

    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<CMenu> m_pSystemMenu;
};
