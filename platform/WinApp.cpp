#include "platform/WinApp.h"

#include "platform/EventDispatcher.h"
#include "platform/Wnd.h"

#include <QApplication>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

CWinApp* g_pTheApp = nullptr;

const std::string& ProgramName() {
    static const std::string name = [] {
        std::error_code error;
        const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string("movaran") : path.stem().string();
    }();
    return name;
}

} // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(lpszAppName) {
    if (g_pTheApp == nullptr)
        g_pTheApp = this;
}

CWinApp::~CWinApp() {
    if (g_pTheApp == this)
        g_pTheApp = nullptr;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::exec();
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return 0;
}

void CWinApp::OnHelp() {
    // The program ships no help content, and there is no help viewer to open.
}

CWinApp* AfxGetApp() {
    return g_pTheApp;
}

CWnd* AfxGetMainWnd() {
    return g_pTheApp ? g_pTheApp->m_pMainWnd : nullptr;
}

LPCTSTR AfxGetAppName() {
    if (g_pTheApp != nullptr && g_pTheApp->m_pszAppName != nullptr)
        return g_pTheApp->m_pszAppName;
    return ProgramName().c_str();
}

int AfxWinMain(int& argc, char** argv) {
    ChooseEventDispatcher();
    QApplication application(argc, argv);
    // Hiding a dialog must never end the modal loops that run beneath it.
    QApplication::setQuitOnLastWindowClosed(false);
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}
