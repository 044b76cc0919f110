#pragma once
// Owns the sockets when the program runs from the command line: the same search, login and
// upload as the window, with the log on standard output, progress and outcomes on standard
// error, and the prompts answered from the command line's answers or the terminal. Where the
// window would stay busy for good (a write request without answer, a transfer that stalls),
// it gives the router up with a reason instead.
#include "cli/CommandLine.h"
#include "cli/ConsoleProgress.h"
#include "cli/PromptAnswers.h"
#include "cli/UpdateSummary.h"
#include "net/DiscoverySocket.h"
#include "net/LoginSocket.h"
#include "net/SocketOwner.h"
#include "net/TftpUploadSocket.h"

#include <memory>
#include <string>
#include <vector>

class CConsoleOwner : public ISocketOwner, public ITimerListener {
public:
    CConsoleOwner(const CCommandLine& commandLine, const CPromptAnswers& answers);
    ~CConsoleOwner();
    CConsoleOwner(const CConsoleOwner&) = delete;
    CConsoleOwner& operator=(const CConsoleOwner&) = delete;

    // Each starts its work on the event loop and ends it with PostQuitMessage and the exit
    // status. False when it could not start; the reason is on standard error.
    bool StartSearch();
    bool StartUpdate();

    void ClearLog() override;
    void AppendText(LPCTSTR lpszText) override;
    void AppendLine(LPCTSTR lpszText) override;
    void RestoreControls() override;
    void ShowFoundAddress(DWORD dwAddress) override;
    void StartUpload() override;
    BOOL AskOperator(LPCTSTR lpszLabel, CString& strAnswer) override;
    void ReportLogin(ELoginReport report, int nCode) override;
    void ReportUpload(EUploadReport report, const CUploadProgress& progress) override;

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;

private:
    void WriteLog(const std::string& strText);
    void BeginRouter();
    // Ends the current router's attempt with this outcome, once; the next one starts from the
    // event loop, never from inside the socket handler that called.
    void EndRouter(bool bFinished, const std::string& strReason);
    void NextRouter();
    void FinishUpdate();
    void FinishSearch();

    const CCommandLine& m_commandLine;
    const CPromptAnswers& m_answers;
    CConsoleProgress m_progress;
    bool m_bLogToTerminal;

    // Search.
    std::unique_ptr<CDiscoverySocket> m_pDiscoverySocket;
    DWORD m_dwFound = 0; // network byte order

    // Update: one router at a time. Each gets an upload socket of its own, so that a router
    // given up cannot steer the next one's transfer.
    CLoginSocket m_loginSocket;
    std::unique_ptr<CTftpUploadSocket> m_pUploadSocket;
    std::size_t m_nRouter = 0;
    std::vector<CRouterResult> m_results;
    ULONGLONG m_nRouterStartTick = 0;
    bool m_bRouterEnded = false;
    std::string m_strCancelReason;
    // Answers given beforehand sent in this attempt: a router that keeps asking again would
    // get the same answer for ever.
    int m_nGivenAnswers = 0;

    // Moves on from the event loop; gives a stalled transfer up.
    CNotifyTimer m_nextTimer;
    CNotifyTimer m_stallTimer;
};
