#pragma once
// The application object. The layer's main asks it first whether the run needs a window at
// all, creates the GUI (or, without one, only the core event loop), calls InitInstance once and
// ends the process when it returns FALSE; TRUE runs the event loop until the last window goes
// or PostQuitMessage.
#include "platform/MessageMap.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // Called before anything of the GUI exists. FALSE runs the program on the core event loop
    // alone (sockets and timers), with no window and no display.
    virtual BOOL NeedsWindow(int argc, char** argv);
    virtual BOOL InitInstance();
    virtual int Run();
    // The process's exit status: the code given to PostQuitMessage, else 0.
    virtual int ExitInstance();

    // The window that dialogs without a parent are owned by.
    CWnd* m_pMainWnd = nullptr;
    // The application title: the name given, else the program file's name without extension.
    LPCTSTR m_pszAppName = nullptr;

protected:
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    friend void PostQuitMessage(int nExitCode);
    int m_nExitCode = 0;
};

// Ends the event loop that Run runs; ExitInstance then returns nExitCode.
void PostQuitMessage(int nExitCode);

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
LPCTSTR AfxGetAppName();
// Runs the application once the Qt application object exists: InitInstance, then Run when it
// returns TRUE. The process's exit status.
int AfxRunApp(CWinApp* pApp);
// The body of the main of a program built without the window half: the application runs on the
// core event loop whatever NeedsWindow answers, and a run that wants a window is for its
// InitInstance to refuse. The program with windows starts with AfxWinMain (platform/WinMain.h).
int AfxConsoleMain(int& argc, char** argv);
