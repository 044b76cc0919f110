#pragma once
// One router of an update from the command line: the same login, upload and reasons as Update
// in the window, with sockets, timers and a log of its own, so that routers run side by side in
// the one event loop and none can delay or change another. Where the window would wait for
// good (a write request without answer, a transfer that stalls), the router is given up with a
// reason, and a transfer under way is cancelled at the router.
#include "cli/ConnectedLoginSocket.h"
#include "cli/RouterLogFile.h"
#include "cli/SecretMask.h"
#include "cli/UpdateSummary.h"
#include "net/AttemptWatch.h"
#include "net/LoginOwner.h"
#include "net/TftpUploadSocket.h"
#include "net/UploadOwner.h"
#include "timer/NotifyTimer.h"

#include <memory>
#include <string>

class CConsole;
class CPromptAnswers;
class CRouterRun;

struct CRouterSettings {
    const CPromptAnswers* pAnswers = nullptr;
    int nStallTimeoutS = 60;
    ERetransmit eRetransmit = ERetransmit::Fixed;
    std::string strLogDir;    // empty: no log files
    std::string strInterface; // empty: wherever the routes lead
};

// The descriptors one router holds at most: the login's connection and the socket the login
// opens before taking it over (held as a spare until then), the upload's socket, its log file.
int DescriptorsPerRouter(const CRouterSettings& settings);

class IRouterRunEvents {
public:
    // Once per router, when its attempt has ended; possibly from inside one of its handlers,
    // so the router must not be destroyed from here.
    virtual void OnRouterEnded(CRouterRun& router) = 0;
    // The router has come a step further (bPhase: logged in, image accepted, another quarter
    // sent), or only sent more bytes.
    virtual void OnRouterProgress(CRouterRun& router, bool bPhase) = 0;
    // A write of the router's own (its log) failed for the first time: Result says which.
    virtual void OnRouterWriteFailed(CRouterRun& router) = 0;

protected:
    ~IRouterRunEvents() = default;
};

class CRouterRun final : public ILoginOwner,
                         public IUploadOwner,
                         public ITimerListener,
                         private CLoginConnector::IListener {
public:
    // dwAddress in host byte order.
    CRouterRun(DWORD dwAddress, const CRouterSettings& settings, CConsole& console,
               IRouterRunEvents& events);
    ~CRouterRun();
    CRouterRun(const CRouterRun&) = delete;
    CRouterRun& operator=(const CRouterRun&) = delete;

    // Takes the descriptors the attempt needs, without contacting the router yet. False when
    // the process has none left (errno EMFILE or ENFILE): nothing is held, and it may be tried
    // again. A router that cannot start for another reason ends at once.
    bool Acquire();
    // Contacts the router.
    void Begin();
    // The run ends before this router did: a transfer under way is cancelled at the router,
    // a login is broken off.
    void Interrupt(const std::string& strReason);

    // How it went, or how far it has got while it runs.
    CRouterResult Result() const;
    bool Ended() const { return m_bEnded; }
    DWORD Address() const { return m_dwAddress; }

    void ClearLog() override;
    void AppendText(LPCTSTR lpszText) override;
    void AppendLine(LPCTSTR lpszText) override;
    void StartUpload() override;
    BOOL AskOperator(LPCTSTR lpszLabel, CString& strAnswer) override;
    void ReportLogin(ELoginReport report, int nCode) override;
    void ReportUpload(EUploadReport report, const CUploadProgress& progress) override;
    void AttemptEnded() override;

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;

private:
    void OnConnected(CLoginConnector& connector, int nError) override;
    // Gives back what Acquire took; false, with errno kept.
    bool Release();
    void FreeSpare();
    void WriteLog(const std::string& strText);
    void CheckLog();
    void TakeProgress(const CUploadProgress& progress);
    // Stops the upload's own resending and tells the router, in lpszText, that the transfer is
    // off.
    void CancelAtRouter(const char* lpszText);
    // The stall limit ran out: why the transfer is given up, and what it may mean.
    std::string StallReason() const;
    // Resends cost time that the outcome line alone would not explain.
    void TellResends();
    void End(ERouterOutcome eOutcome, const std::string& strReason);
    // Whether a socket's report belongs to this router's attempt. The sockets report nothing
    // after the attempt's end, so one that comes then is a fault: a debug build stops at it.
    bool TakeReport();

    const DWORD m_dwAddress;
    const CRouterSettings& m_settings;
    CConsole& m_console;
    IRouterRunEvents& m_events;
    CRouterResult m_result;
    bool m_bEnded = false;
    CAttemptWatch m_attempt;
    bool m_bUploading = false; // the write request went out and the transfer has not ended
    bool m_bAccepted = false;  // the router took the write request (its first answer)
    // The transfer's blocks, for the words when it is given up.
    UINT m_nBlockCount = 0;
    UINT m_nBlockSize = 0;
    ULONGLONG m_nStartTick = 0;
    std::string m_strCancelReason;
    // Answers given beforehand sent in this attempt: a router that keeps asking again would
    // get the same answer for ever.
    int m_nGivenAnswers = 0;
    int m_nQuarter = -1; // of the image acknowledged, as last told

    // The router's echo of the password goes no further than the login.
    CSecretMask m_mask;
    CRouterLogFile m_logFile;
    int m_nSpareFd = -1;
    CLoginConnector m_connector;
    CConnectedLoginSocket m_loginSocket;
    std::unique_ptr<CTftpUploadSocket> m_pUploadSocket;
    CNotifyTimer m_connectTimer;
    CNotifyTimer m_stallTimer;
};
