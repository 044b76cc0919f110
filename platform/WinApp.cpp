#include "platform/WinApp.h"

#include "platform/EventDispatcher.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QVariant>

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

BOOL CWinApp::NeedsWindow(int /*argc*/, char** /*argv*/) {
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    // With windows (the window half's application), the loop also ends with the last window;
    // until now a hidden dialog must not end the modal loops beneath it. The core's application
    // has no such property.
    QCoreApplication* application = QCoreApplication::instance();
    if (application->metaObject()->indexOfProperty("quitOnLastWindowClosed") >= 0)
        application->setProperty("quitOnLastWindowClosed", QVariant(true));
    const int code = QCoreApplication::exec();
    if (code != 0)
        m_nExitCode = code;
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    return m_nExitCode;
}

void PostQuitMessage(int nExitCode) {
    if (g_pTheApp != nullptr)
        g_pTheApp->m_nExitCode = nExitCode;
    QCoreApplication::exit(nExitCode);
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

int AfxRunApp(CWinApp* pApp) {
    if (!pApp->InitInstance())
        return pApp->ExitInstance();
    return pApp->Run();
}

int AfxConsoleMain(int& argc, char** argv) {
    HoldTerminationSignals();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    ChooseEventDispatcher();
    // Asked all the same: the application reads its command line there.
    app->NeedsWindow(argc, argv);
    QCoreApplication application(argc, argv);
    return AfxRunApp(app);
}
