#pragma once
// The application object. The layer's main creates the GUI, calls InitInstance once and ends
// the process when it returns FALSE; TRUE would run the event loop until the last window goes.
#include "platform/MessageMap.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // The window that dialogs without a parent are owned by.
    CWnd* m_pMainWnd = nullptr;
    // The application title: the name given, else the program file's name without extension.
    LPCTSTR m_pszAppName = nullptr;

protected:
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCTSTR AfxGetAppName();
// The body of the program's main.
int AfxWinMain(int& argc, char** argv);
