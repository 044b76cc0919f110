#include "platform/WinApp.h"

#include "platform/EventDispatcher.h"
#include "platform/TerminationSignals.h"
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

BOOL CWinApp::NeedsWindow(int /*argc*/, char** /*argv*/) {
    return TRUE;
}

BOOL CWinApp::InitInstance() {
    return TRUE;
}

int CWinApp::Run() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::setQuitOnLastWindowClosed(true);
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

namespace {

int RunApp(CWinApp* app) {
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

} // namespace

int AfxWinMain(int& argc, char** argv) {
    HoldTerminationSignals();
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return 1;
    ChooseEventDispatcher();
    if (!app->NeedsWindow(argc, argv)) {
        // No platform plugin is loaded, so no display is needed.
        QCoreApplication application(argc, argv);
        return RunApp(app);
    }
    // The window ends on a signal as it always has.
    ReleaseTerminationSignals();
    QApplication application(argc, argv);
    // Hiding a dialog must never end the modal loops that run beneath it.
    QApplication::setQuitOnLastWindowClosed(false);
    return RunApp(app);
}
