/*
 * Drives one router from its descriptors to its outcome. Acquire opens what the run needs; when
 * descriptors run out, it gives everything back and returns false so the run can be tried later.
 * Begin connects to the login port and hands the connection to the login socket. The login and
 * upload sockets then call the Report and Ask methods, and each report is first taken through
 * m_attempt. End, which runs only once, settles m_result, writes the closing line and tells
 * IRouterRunEvents. Log text passes through m_mask before it reaches the console and the file.
 */
#include "cli/RouterRun.h"

#include "cli/Console.h"
#include "cli/PromptAnswers.h"
#include "net/LoginSocket.h"
#include "net/ReportWords.h"
#include "net/TftpProtocol.h"
#include "net/TransferCancel.h"
#include "platform/Socket.h"
#include "platform/TickCount.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>

namespace {

// A user ID and a password, and once more each: a router may start a login over once.
constexpr int MAX_GIVEN_ANSWERS = 4;
// What a router given up in the middle of a transfer is told.
constexpr const char* UNANSWERED_TEXT = "transfer given up: no answer to the write request";
// A DATA datagram larger than this is cut into IP fragments on an Ethernet path.
constexpr UINT ETHERNET_MTU = 1500;
// 20 bytes of IPv4 header without options and 8 of UDP. Example: an 8192-byte block plus these is
// far over ETHERNET_MTU, so it travels as fragments.
constexpr UINT IP_UDP_TFTP_HEADERS = 20 + 8 + TFTP_HEADER_SIZE;

// The socket layer's codes for "too many open files", in the process and in the system.
bool OutOfDescriptors(int nCode) {
    // Acquire turns these back into errno values by subtracting 10000, and Release keeps that
    // errno for the caller.
    return nCode == WSAEMFILE || nCode == 10000 + ENFILE;
}

std::string ConnectFailure(int nCode) {
    return "cannot connect to the login service: " + SocketErrorWords(nCode) + " (" +
           std::to_string(nCode) + ")";
}

} // namespace

int DescriptorsPerRouter(const CRouterSettings& settings) {
    // The upload socket, the login connector and the spare descriptor, plus the log file when a
    // log folder is given, as Acquire opens them.
    return settings.strLogDir.empty() ? 3 : 4;
}

CRouterRun::CRouterRun(DWORD dwAddress, const CRouterSettings& settings, CConsole& console,
                       IRouterRunEvents& events)
    : m_dwAddress(dwAddress), m_settings(settings), m_console(console), m_events(events),
      m_connector(*this) {
    m_result.m_strAddress = DottedAddress(dwAddress);
    m_loginSocket.m_pOwner = this;
    m_connectTimer.AddListener(this);
    m_stallTimer.AddListener(this);
}

CRouterRun::~CRouterRun() {
    m_connectTimer.Stop();
    m_stallTimer.Stop();
    FreeSpare();
}

void CRouterRun::FreeSpare() {
    if (m_nSpareFd >= 0)
        ::close(m_nSpareFd);
    m_nSpareFd = -1;
}

bool CRouterRun::Acquire() {
    m_result.m_eOutcome = ERouterOutcome::Running;
    m_result.m_strStarted = UtcNow();
    m_nStartTick = GetTickCount64();

    std::string why;
    if (!m_settings.strLogDir.empty() &&
        !m_logFile.Open(m_settings.strLogDir, m_result.m_strAddress, why)) {
        // Out of descriptors: everything goes back and the caller may try again. Any other failure
        // ends the run at once, and true says no retry is needed.
        if (errno == EMFILE || errno == ENFILE)
            return Release();
        End(ERouterOutcome::Failed, why);
        return true;
    }
    m_pUploadSocket = std::make_unique<CTftpUploadSocket>();
    m_pUploadSocket->m_pOwner = this;
    m_pUploadSocket->m_eRetransmit = m_settings.eRetransmit;
    const long lEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    if (!m_pUploadSocket->Create(0, SOCK_DGRAM, lEvents, nullptr)) {
        const int nError = WSAGetLastError();
        if (OutOfDescriptors(nError)) {
            errno = nError - 10000;
            return Release();
        }
        End(ERouterOutcome::Failed, "cannot open the upload socket: " + SocketErrorWords(nError));
        return true;
    }
    if (!m_connector.Create(0, SOCK_STREAM)) {
        const int nError = WSAGetLastError();
        if (OutOfDescriptors(nError)) {
            errno = nError - 10000;
            return Release();
        }
        End(ERouterOutcome::Failed, "cannot create the login socket: " + SocketErrorWords(nError));
        return true;
    }
    if (!m_settings.strInterface.empty() &&
        (!m_pUploadSocket->BindToInterface(m_settings.strInterface) ||
         !m_connector.BindToInterface(m_settings.strInterface))) {
        // A bind failure is not a lack of descriptors, so it ends the run instead of waiting for a
        // retry.
        const int nError = WSAGetLastError();
        End(ERouterOutcome::Failed, "cannot send through interface " + m_settings.strInterface +
                                        ": " + SocketErrorWords(nError));
        return true;
    }
    // Held for the socket the login makes for itself before it takes the connection over.
    m_nSpareFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Any other failure leaves no spare, and the run goes ahead without one.
    if (m_nSpareFd < 0 && (errno == EMFILE || errno == ENFILE))
        return Release();
    return true;
}

bool CRouterRun::Release() {
    // errno is saved first because the closes below may change it, and the caller reads it to tell
    // why.
    const int nError = errno;
    FreeSpare();
    m_connector.Close();
    m_pUploadSocket.reset();
    m_logFile.Close();
    // Pending with no start tick: the run looks as if it never began, and Result adds no elapsed
    // time.
    m_result.m_eOutcome = ERouterOutcome::Pending;
    m_result.m_strStarted.clear();
    m_nStartTick = 0;
    errno = nError;
    return false;
}

void CRouterRun::Begin() {
    // Acquire may already have ended the run.
    if (m_bEnded)
        return;
    m_attempt.Begin();
    m_console.Status(m_result.m_strAddress, "connecting");
    m_connectTimer.m_nTag = 0;
    m_connectTimer.Start(CSocket::CONNECT_TIMEOUT_MS, TRUE);
    m_connector.BeginConnect(m_dwAddress, LOGIN_PORT);
}

void CRouterRun::OnConnected(CLoginConnector& connector, int nError) {
    m_connectTimer.Stop();
    if (nError == 0) {
        // The connected descriptor passes to the login socket. A failed one is closed here, and
        // its code goes to the login socket instead.
        m_loginSocket.PrepareConnection(connector.Detach());
    } else {
        connector.Close();
        m_loginSocket.PrepareFailure(nError);
    }
    m_console.Status(m_result.m_strAddress, "logging in");
    // Nothing else runs until the login has made its socket: the spare is its.
    FreeSpare();
    // As Update does: a login that ends at once leaves its reason in the log and the report.
    if (!m_loginSocket.Login(m_dwAddress))
        End(ERouterOutcome::Failed, "");
}

void CRouterRun::Interrupt(const std::string& strReason) {
    if (m_bEnded)
        return;
    // The router is told first, while the upload socket is still open; End abandons that socket
    // afterwards.
    CancelAtRouter(TRANSFER_CANCELLED_TEXT);
    m_loginSocket.m_timer.Stop();
    m_loginSocket.Close();
    m_connector.Abandon();
    End(ERouterOutcome::Interrupted, strReason);
}

void CRouterRun::CancelAtRouter(const char* lpszText) {
    if (!m_bUploading || !m_pUploadSocket)
        return;
    // Cleared first, so a second call, from the stall timer or an interrupt, sends nothing more.
    m_bUploading = false;
    // The last counts are taken before the socket is cancelled.
    TakeProgress(m_pUploadSocket->GetProgress());
    CancelTransfer(*m_pUploadSocket, lpszText);
}

void CRouterRun::End(ERouterOutcome eOutcome, const std::string& strReason) {
    if (m_bEnded)
        return;
    m_bEnded = true;
    m_attempt.End();
    m_bUploading = false;
    // Ended here or by the upload itself: either way, the upload has nothing more to report.
    if (m_pUploadSocket)
        m_pUploadSocket->Abandon();
    m_connectTimer.Stop();
    m_stallTimer.Stop();
    m_result.m_eOutcome = eOutcome;
    // A finish has no reason. A given reason replaces the stored one. An empty one keeps what a
    // report stored earlier. With neither, a default is used.
    if (eOutcome == ERouterOutcome::Finished)
        m_result.m_strReason.clear();
    else if (!strReason.empty())
        m_result.m_strReason = strReason;
    else if (m_result.m_strReason.empty())
        m_result.m_strReason = "the attempt ended without a reason";
    m_result.m_dSeconds = static_cast<double>(GetTickCount64() - m_nStartTick) / 1000.0;
    m_result.m_strEnded = UtcNow();
    // Text that m_mask still holds reaches the log before the console's EndLog.
    if (const std::string held = m_mask.Flush(); !held.empty())
        WriteLog(held);
    m_console.EndLog(m_result.m_strAddress);
    m_console.Remove(m_result.m_strAddress);
    m_console.Line(m_result.m_strAddress + ": " + OutcomeName(eOutcome) +
                   (m_result.m_strReason.empty() ? "" : ": " + m_result.m_strReason));
    TellResends();
    // Told last, once the result is complete.
    m_events.OnRouterEnded(*this);
}

void CRouterRun::TellResends() {
    const unsigned nResends = m_result.m_nRetransmissions;
    if (nResends == 0)
        return;
    // Example: 3 resends make "3 packets were sent again, after", followed by DurationWords of the
    // wait.
    std::string line = m_result.m_strAddress + ": " + std::to_string(nResends) +
                       (nResends == 1 ? " packet was" : " packets were") + " sent again, after " +
                       DurationWords(m_result.m_nRetransmissionWaitMs) +
                       " of waiting for acknowledgements";
    if (m_settings.eRetransmit == ERetransmit::Fixed)
        line += "; on a lossy link, --retransmit adaptive sends again sooner";
    m_console.Line(line);
}

CRouterResult CRouterRun::Result() const {
    CRouterResult result = m_result;
    // While running, the elapsed time and the live counts are read now; m_nStartTick is 0 after
    // Release.
    if (!m_bEnded && m_nStartTick != 0)
        result.m_dSeconds = static_cast<double>(GetTickCount64() - m_nStartTick) / 1000.0;
    if (m_bUploading && m_pUploadSocket) {
        const CUploadProgress progress = m_pUploadSocket->GetProgress();
        result.m_nBytes = progress.dwMostBytesAcked;
        result.m_nBlocks = progress.nMostBlocksAcked;
        result.m_nRetransmissions = progress.nResends;
        result.m_nRetransmissionWaitMs = progress.nResendWaitMs;
    }
    return result;
}

void CRouterRun::TakeProgress(const CUploadProgress& progress) {
    // A router that starts the transfer over (a repeated OACK) takes nothing back that it
    // acknowledged before.
    m_result.m_nBytes = progress.dwMostBytesAcked;
    m_result.m_nBlocks = progress.nMostBlocksAcked;
    m_result.m_nRetransmissions = progress.nResends;
    m_result.m_nRetransmissionWaitMs = progress.nResendWaitMs;
    m_nBlockCount = progress.nBlockCount;
    m_nBlockSize = progress.nBlockSize;
}

void CRouterRun::OnTimeout(CNotifyTimer* timer, WORD /*tag*/) {
    if (timer == &m_connectTimer) {
        // The limit the window's blocking connect has, for the connect made beforehand.
        m_connector.Abandon();
        // The timeout goes down the same path as a failed connect, so the login reports it.
        OnConnected(m_connector, WSAETIMEDOUT);
        return;
    }
    if (timer == &m_stallTimer && m_pUploadSocket) {
        // Progress reports are thinned out; the socket says how far it got.
        const std::string text = "transfer given up: no acknowledgement for " +
                                 std::to_string(m_settings.nStallTimeoutS) + " s";
        // The router hears the limit in seconds; the run's reason adds the blocks acknowledged and
        // a hint from StallReason.
        CancelAtRouter(text.c_str());
        End(ERouterOutcome::Failed, StallReason());
    }
}

std::string CRouterRun::StallReason() const {
    std::string reason = "no acknowledgement for " + std::to_string(m_settings.nStallTimeoutS) +
                         " s (" + std::to_string(m_result.m_nBlocks) + " blocks acknowledged)";
    // The first hint applies when nothing was acknowledged and a block is too big for one frame.
    // The second applies when every block but the last was acknowledged, for example 9 of 10.
    if (m_result.m_nBlocks == 0 && m_nBlockSize + IP_UDP_TFTP_HEADERS > ETHERNET_MTU)
        reason += "; the router took the write request but acknowledged no block: a " +
                  std::to_string(m_nBlockSize) +
                  "-byte block travels as IP fragments, which something on the path may drop";
    else if (m_nBlockCount > 1 && m_result.m_nBlocks + 1 == m_nBlockCount)
        reason += "; only the last block's acknowledgement is missing: the router may already "
                  "hold the whole image";
    return reason;
}

void CRouterRun::WriteLog(const std::string& strText) {
    m_console.Log(m_result.m_strAddress, strText);
    m_logFile.Append(strText);
    CheckLog();
}

void CRouterRun::CheckLog() {
    // Only the first log failure is reported, and only once.
    if (!m_result.m_strLogError.empty() || m_logFile.Error().empty())
        return;
    m_result.m_strLogError = m_logFile.Error();
    m_events.OnRouterWriteFailed(*this);
}

void CRouterRun::ClearLog() {
    // What was written stays written on the terminal; the router's log file starts again, as
    // the window's log pane does.
    m_logFile.Clear();
    CheckLog();
}

void CRouterRun::AppendText(LPCTSTR lpszText) {
    WriteLog(m_mask.Take(lpszText ? lpszText : ""));
}

void CRouterRun::AppendLine(LPCTSTR lpszText) {
    // Flush comes first, so text the mask held back comes before this line.
    WriteLog(m_mask.Flush() + (lpszText ? lpszText : "") + "\r\n");
}

void CRouterRun::AttemptEnded() {
    // Only a report that is still taken may end the run, and the failure's reason is whatever an
    // earlier report stored.
    if (!TakeReport())
        return;
    // A finish ended the router already; any other end's report came before and gave the
    // reason.
    End(ERouterOutcome::Failed, "");
}

bool CRouterRun::TakeReport() {
    const bool bTaken = m_attempt.Take();
    // In a build with assertions, a late report stops the program; otherwise the report is
    // ignored.
    assert(bTaken && "a socket reported after the router's attempt ended");
    return bTaken;
}

void CRouterRun::StartUpload() {
    if (!TakeReport() || !m_pUploadSocket)
        return;
    m_bUploading = true;
    m_console.Status(m_result.m_strAddress, "waiting for the router to accept the image");
    m_events.OnRouterProgress(*this, true);
    m_pUploadSocket->SendWriteRequest(m_dwAddress);
}

BOOL CRouterRun::AskOperator(LPCTSTR lpszLabel, CString& strAnswer) {
    const std::string label = lpszLabel ? lpszLabel : "";
    // Only answers given beforehand are counted, so a login that keeps asking for them is stopped.
    // Example: a user ID and a password, each given twice, make 4; the next ask for a given answer
    // cancels.
    if (m_settings.pAnswers->Given(label) && ++m_nGivenAnswers > MAX_GIVEN_ANSWERS) {
        m_strCancelReason = "the router asked \"" + label +
                            "\" again after the given answers: they are probably wrong";
        return FALSE;
    }
    std::string answer;
    // The reason Answer gives lands in m_strCancelReason, which ReportLogin uses when the login
    // reports Cancelled.
    if (!m_settings.pAnswers->Answer(label, answer, m_strCancelReason))
        return FALSE;
    if (label == PROMPT_PASSWORD)
        m_mask.AddSecret(answer);
    strAnswer = answer.c_str();
    return TRUE;
}

void CRouterRun::ReportLogin(ELoginReport report, int nCode) {
    if (!TakeReport())
        return;
    // Reasons are only stored here; an End that follows with an empty reason keeps them.
    std::string& reason = m_result.m_strReason;
    switch (report) {
    case ELoginReport::Connected:
        // Nothing to record, and the login goes on.
        return;
    case ELoginReport::CreateFailed:
        reason = "cannot create the login socket: " + std::string(SocketErrorWords(nCode));
        break;
    case ELoginReport::ConnectFailed:
        reason = ConnectFailure(nCode);
        m_result.m_bError = true;
        m_result.m_nErrorCode = nCode;
        m_result.m_strErrorText = SocketErrorWords(nCode);
        break;
    case ELoginReport::Refused:
        reason = "the router refused the login";
        break;
    case ELoginReport::Cancelled:
        reason = m_strCancelReason.empty() ? "a prompt was not answered" : m_strCancelReason;
        break;
    case ELoginReport::Lost:
        reason = "the login connection failed";
        break;
    case ELoginReport::TimedOut:
        reason = "the router stopped answering during the login (Timeout !!)";
        break;
    }
}

void CRouterRun::ReportUpload(EUploadReport report, const CUploadProgress& progress) {
    if (!TakeReport())
        return;
    // Compared before TakeProgress overwrites m_result.m_nBlocks.
    const bool bNewBlocks = progress.nMostBlocksAcked > m_result.m_nBlocks;
    TakeProgress(progress);
    switch (report) {
    case EUploadReport::Accepted:
    case EUploadReport::Progress: {
        // Only blocks acknowledged for the first time are progress: a router that sends its
        // OACK again, and the transfer that starts over with it, must not hold the limit off.
        if (report == EUploadReport::Accepted ? !m_bAccepted : bNewBlocks) {
            m_bAccepted = true;
            m_stallTimer.m_nTag = 0;
            m_stallTimer.Start(m_settings.nStallTimeoutS * 1000, TRUE);
        }
        m_console.Transfer(m_result.m_strAddress, progress);
        // Example: with 1000 blocks, 250 acknowledged gives 1, 999 gives 3 and all 1000 give 4. A
        // change of quarter, or the acceptance, is a phase for the owner.
        const int nQuarter =
            progress.nBlockCount == 0
                ? 0
                : static_cast<int>(4ULL * progress.nBlocksAcked / progress.nBlockCount);
        const bool bPhase = report == EUploadReport::Accepted || nQuarter != m_nQuarter;
        m_nQuarter = nQuarter;
        m_events.OnRouterProgress(*this, bPhase);
        break;
    }
    case EUploadReport::Resent:
        m_console.Transfer(m_result.m_strAddress, progress);
        break;
    case EUploadReport::Unanswered:
        // The window would wait for good: the write request is never sent again.
        CancelAtRouter(UNANSWERED_TEXT);
        End(ERouterOutcome::Failed, "the router did not answer the write request within " +
                                        std::to_string((progress.nElapsedMs + 500) / 1000) + " s");
        break;
    case EUploadReport::Finished:
        m_bUploading = false;
        m_console.Transfer(m_result.m_strAddress, progress);
        End(ERouterOutcome::Finished, "");
        break;
    case EUploadReport::RouterError:
        // Cleared so that no cancel goes to a router that ended the transfer itself; the reason
        // stays in m_result for End.
        m_bUploading = false;
        m_result.m_strReason =
            "the router ended the transfer with error " + std::to_string(progress.wErrorCode);
        m_result.m_bError = true;
        m_result.m_nErrorCode = progress.wErrorCode;
        m_result.m_strErrorText = std::string(progress.strRouterText);
        break;
    case EUploadReport::OptionRefused:
        m_bUploading = false;
        m_result.m_strReason = "the router's options were refused (the log says which)";
        break;
    }
}
