/*
 * Runs a router search or a fleet update from the command line on the event loop, and ends each
 * with PostQuitMessage and an exit status. The sockets call back through the ISocketOwner methods,
 * and two timers carry work back onto the loop. A search opens a broadcast socket, and
 * ShowFoundAddress arms m_nextTimer so that FinishSearch prints the address. An update takes one
 * address at a time: BeginRouter pushes a CRouterResult and starts the login, the reports fill in
 * m_results.back(), EndRouter closes it once, and the next timeout moves to NextRouter. Whether
 * the discovery socket exists decides both where the log goes and what m_nextTimer's timeout does.
 */
#include "cli/ConsoleOwner.h"

#include "cli/TerminalText.h"
#include "net/ReportWords.h"
#include "platform/TickCount.h"
#include "platform/WinApp.h"
#include "res/FirmwareIdentity.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

// The next step runs as soon as the handler that asked for it has returned.
constexpr int NEXT_STEP_MS = 1;

// A user ID and a password, and once more each: a router may start a login over once.
constexpr int MAX_GIVEN_ANSWERS = 4;

// Exit statuses.
constexpr int EXIT_ALL_FINISHED = 0;
// Also the status when the JSON summary cannot be written, even if every router finished.
constexpr int EXIT_SOME_FAILED = 1;

// Builds the reason from the socket layer's words and the raw code, so the number stays visible
// after the text.
std::string ConnectFailure(int nCode) {
    return "cannot connect to the login service: " + SocketErrorWords(nCode) + " (" +
           std::to_string(nCode) + ")";
}

} // namespace

// Whether the log is escaped is decided once, from standard output. The login socket is shared by
// every router, while upload sockets are made per router in BeginRouter.
CConsoleOwner::CConsoleOwner(const CCommandLine& commandLine, const CPromptAnswers& answers)
    : m_commandLine(commandLine), m_answers(answers), m_bLogToTerminal(isatty(STDOUT_FILENO) != 0) {
    m_loginSocket.m_pOwner = this;
    m_nextTimer.AddListener(this);
    m_stallTimer.AddListener(this);
}

// Stops both timers before the members they report to are destroyed.
CConsoleOwner::~CConsoleOwner() {
    m_nextTimer.Stop();
    m_stallTimer.Stop();
}

// On failure the WSAGetLastError code goes to standard error and the caller gets false. Once set,
// m_pDiscoverySocket sends the log to standard error and makes OnTimeout call FinishSearch.
bool CConsoleOwner::StartSearch() {
    m_pDiscoverySocket = std::make_unique<CDiscoverySocket>();
    m_pDiscoverySocket->m_pOwner = this;
    const long lEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    const int nBroadcast = 1;
    // The broadcast option must succeed as well as Create, or the search is not started.
    if (!m_pDiscoverySocket->Create(0, SOCK_DGRAM, lEvents, nullptr) ||
        setsockopt(*m_pDiscoverySocket, SOL_SOCKET, SO_BROADCAST, &nBroadcast, sizeof nBroadcast) ==
            SOCKET_ERROR) {
        m_progress.Line("movaran: cannot open the search socket (error " +
                        std::to_string(WSAGetLastError()) + ")");
        return false;
    }
    m_pDiscoverySocket->Search();
    return true;
}

// Always returns true. With no addresses, BeginRouter goes straight to FinishUpdate, which prints
// an empty summary and exits 0.
bool CConsoleOwner::StartUpdate() {
    m_nRouter = 0;
    BeginRouter();
    return true;
}

void CConsoleOwner::BeginRouter() {
    // Past the last address the run ends; every router comes back here through NextRouter.
    if (m_nRouter >= m_commandLine.m_addresses.size()) {
        FinishUpdate();
        return;
    }
    const DWORD dwAddress = m_commandLine.m_addresses[m_nRouter];
    CRouterResult result;
    result.m_strAddress = DottedAddress(dwAddress);
    // The result is pushed before anything can fail, so that EndRouter, ReportLogin and
    // ReportUpload find this router's entry at m_results.back().
    m_results.push_back(result);
    m_nRouterStartTick = GetTickCount64();
    m_bRouterEnded = false;
    // The limit on given answers counts per router, so each router gets its full allowance.
    m_nGivenAnswers = 0;
    m_progress.Line(result.m_strAddress + ": updating (" + std::to_string(m_nRouter + 1) + " of " +
                    std::to_string(m_commandLine.m_addresses.size()) + ")");

    // A fresh socket for each router; NextRouter has already released the previous one.
    m_pUploadSocket = std::make_unique<CTftpUploadSocket>();
    m_pUploadSocket->m_pOwner = this;
    const long lEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;
    // A socket that cannot be made fails only this router: EndRouter arms m_nextTimer and the run
    // goes on with the next address.
    if (!m_pUploadSocket->Create(0, SOCK_DGRAM, lEvents, nullptr)) {
        EndRouter(false, "cannot open the upload socket (error " +
                             std::to_string(WSAGetLastError()) + ")");
        return;
    }
    // As Update does: a login that ends at once leaves its reason in the log and the report.
    if (!m_loginSocket.Login(dwAddress))
        EndRouter(false, "");
}

// The m_bRouterEnded guard makes later calls for the same router do nothing, so a report that
// arrives after the end cannot change the outcome.
void CConsoleOwner::EndRouter(bool bFinished, const std::string& strReason) {
    if (m_bRouterEnded)
        return;
    m_bRouterEnded = true;
    m_stallTimer.Stop();
    CRouterResult& result = m_results.back();
    result.m_bFinished = bFinished;
    // A reason already set by ReportLogin or ReportUpload wins over the one passed here. The
    // fallback makes sure a failed router never has an empty reason.
    if (!bFinished && result.m_strReason.empty())
        result.m_strReason = strReason.empty() ? "the attempt ended without a reason" : strReason;
    // Elapsed milliseconds become seconds; for example, 12345 ms is recorded as 12.345.
    result.m_dSeconds = static_cast<double>(GetTickCount64() - m_nRouterStartTick) / 1000.0;
    m_nextTimer.m_nTag = 0;
    m_nextTimer.Start(NEXT_STEP_MS, TRUE);
}

// Reached only from OnTimeout, so the upload socket is never released from inside its own handler.
void CConsoleOwner::NextRouter() {
    // The finished router's socket goes now, outside any of its handlers.
    m_pUploadSocket.reset();
    const CRouterResult& result = m_results.back();
    m_progress.Line(
        result.m_strAddress + ": " +
        (result.m_bFinished ? std::string("finished") : "failed: " + result.m_strReason));
    ++m_nRouter;
    BeginRouter();
}

// Every result is read: one unfinished router makes the exit status 1.
void CConsoleOwner::FinishUpdate() {
    bool bAllFinished = true;
    std::string strLines;
    for (const CRouterResult& result : m_results) {
        strLines += SummaryLine(result) + "\n";
        bAllFinished = bAllFinished && result.m_bFinished;
    }
    // The bar is cleared first, so the summary does not land on a half-drawn progress line.
    m_progress.ClearBar();
    std::fprintf(stderr, "Summary:\n%s", strLines.c_str());
    std::fflush(stderr);
    int nStatus = bAllFinished ? EXIT_ALL_FINISHED : EXIT_SOME_FAILED;
    if (!m_commandLine.m_strSummaryJson.empty()) {
        // An empty path writes no file; otherwise the file is truncated and fully rewritten.
        std::ofstream file(m_commandLine.m_strSummaryJson, std::ios::binary | std::ios::trunc);
        file << SummaryJson(m_results, GetFirmwareIdentity());
        file.close();
        // The stream is checked after close, so a failed write or flush also counts as failure.
        if (!file) {
            std::fprintf(stderr, "movaran: cannot write the summary to %s\n",
                         m_commandLine.m_strSummaryJson.c_str());
            nStatus = EXIT_SOME_FAILED;
        }
    }
    PostQuitMessage(nStatus);
}

// m_dwFound stays 0 until ShowFoundAddress sets it, and 0 is read as "nothing found", giving exit
// 1.
void CConsoleOwner::FinishSearch() {
    if (m_dwFound != 0) {
        in_addr address{};
        address.s_addr = m_dwFound;
        // The stored address is in network order; ntohl turns it into host order for
        // DottedAddress.
        std::printf("%s\n", DottedAddress(ntohl(address.s_addr)).c_str());
        std::fflush(stdout);
        PostQuitMessage(0);
        return;
    }
    m_progress.Line("movaran: no router answered the search within 10 seconds");
    PostQuitMessage(1);
}

// The tag is ignored; the two timers are told apart by their address.
void CConsoleOwner::OnTimeout(CNotifyTimer* timer, WORD /*tag*/) {
    if (timer == &m_stallTimer) {
        // The stall timer is armed only from ReportUpload, which returns early when m_results is
        // empty.
        CRouterResult& result = m_results.back();
        // Progress reports are thinned out; the socket says how far it got.
        if (m_pUploadSocket) {
            const CUploadProgress progress = m_pUploadSocket->GetProgress();
            result.m_nBlocks = progress.nBlocksAcked;
            result.m_nBytes = progress.dwBytesAcked;
        }
        // For example, a 30 s stall timeout with 120 blocks acknowledged gives "no acknowledgement
        // for 30 s (120 blocks acknowledged)".
        EndRouter(false, "no acknowledgement for " +
                             std::to_string(m_commandLine.m_nStallTimeoutS) + " s (" +
                             std::to_string(result.m_nBlocks) + " blocks acknowledged)");
        return;
    }
    // m_nextTimer serves both commands: the discovery socket exists only during a search.
    if (m_pDiscoverySocket)
        FinishSearch();
    else
        NextRouter();
}

// Control characters are escaped only when standard output is a terminal; a file or pipe gets the
// text exactly as written.
void CConsoleOwner::WriteLog(const std::string& strText) {
    m_progress.ClearBar();
    const std::string shown = m_bLogToTerminal ? EscapeForTerminal(strText) : strText;
    // The search prints only the address on standard output; its lines are progress.
    std::FILE* stream = m_pDiscoverySocket ? stderr : stdout;
    std::fwrite(shown.data(), 1, shown.size(), stream);
    std::fflush(stream);
    // Whether the text ends in '\n' tells the progress whether its next line of its own must first
    // break the log line. Empty text leaves that state as it was.
    if (!strText.empty())
        m_progress.SetLogLineOpen(strText.back() != '\n');
}

void CConsoleOwner::ClearLog() {
    // What was written stays written; each attempt's log simply follows the last one's.
}

void CConsoleOwner::AppendText(LPCTSTR lpszText) {
    // A null pointer is written as empty text.
    WriteLog(lpszText ? lpszText : "");
}

void CConsoleOwner::AppendLine(LPCTSTR lpszText) {
    // The line ends in "\r\n", so the log line is recorded as closed.
    WriteLog(std::string(lpszText ? lpszText : "") + "\r\n");
}

// With an empty reason, EndRouter keeps whatever reason a report set earlier. After a Finished
// report the router has already ended, so this call does nothing.
void CConsoleOwner::RestoreControls() {
    // The attempt is over; its report came before and decided the outcome.
    EndRouter(false, "");
}

// The finish is deferred to the loop, so the search's own log line after this call is still
// printed.
void CConsoleOwner::ShowFoundAddress(DWORD dwAddress) {
    m_dwFound = dwAddress;
    // The search logs its line after this call: let it, then end.
    m_nextTimer.m_nTag = 0;
    m_nextTimer.Start(NEXT_STEP_MS, TRUE);
}

// Sends the write request to the current router's address, and only while that router still has an
// upload socket.
void CConsoleOwner::StartUpload() {
    if (m_pUploadSocket)
        m_pUploadSocket->SendWriteRequest(m_commandLine.m_addresses[m_nRouter]);
}

// A prompt with no answer given beforehand starts on a line of its own and is answered at the
// terminal. Each answer given beforehand counts: after user ID, password, user ID and password, a
// fifth ask is cancelled.
BOOL CConsoleOwner::AskOperator(LPCTSTR lpszLabel, CString& strAnswer) {
    const std::string label = lpszLabel ? lpszLabel : "";
    if (!m_answers.Given(label)) {
        m_progress.StartOwnLine();
    } else if (++m_nGivenAnswers > MAX_GIVEN_ANSWERS) {
        m_strCancelReason = "the router asked \"" + label +
                            "\" again after the given answers: they are probably wrong";
        return FALSE;
    }
    std::string answer;
    // Answer can also fill m_strCancelReason, which ReportLogin then uses for a Cancelled login.
    if (!m_answers.Answer(label, answer, m_strCancelReason))
        return FALSE;
    strAnswer = answer.c_str();
    return TRUE;
}

// Only records why a login failed. Ending the router is left to EndRouter, which keeps a reason
// set here.
void CConsoleOwner::ReportLogin(ELoginReport report, int nCode) {
    if (m_bRouterEnded || m_results.empty())
        return;
    std::string& reason = m_results.back().m_strReason;
    switch (report) {
    case ELoginReport::Connected:
        return;
    case ELoginReport::CreateFailed:
        reason = "cannot create the login socket (error " + std::to_string(nCode) + ")";
        break;
    case ELoginReport::ConnectFailed:
        reason = ConnectFailure(nCode);
        break;
    case ELoginReport::Refused:
        reason = "the router refused the login";
        break;
    case ELoginReport::Cancelled:
        // Falls back to a generic text when no cancel reason was recorded.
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

// The counters are copied on every report, so a failed router still records how far it got.
void CConsoleOwner::ReportUpload(EUploadReport report, const CUploadProgress& progress) {
    if (m_bRouterEnded || m_results.empty())
        return;
    CRouterResult& result = m_results.back();
    result.m_nBytes = progress.dwBytesAcked;
    result.m_nBlocks = progress.nBlocksAcked;
    result.m_nRetransmissions = progress.nResends;
    switch (report) {
    case EUploadReport::Accepted:
    case EUploadReport::Progress:
        m_stallTimer.m_nTag = 0;
        // Each Accepted or Progress report restarts the stall countdown; for example, a 30 s
        // timeout is armed as 30000 ms.
        m_stallTimer.Start(m_commandLine.m_nStallTimeoutS * 1000, TRUE);
        m_progress.Transfer(result.m_strAddress, progress);
        break;
    case EUploadReport::Resent:
        break;
    case EUploadReport::Unanswered:
        // The window would wait for good: the write request is never sent again.
        EndRouter(false, "the router did not answer the write request within " +
                             std::to_string((progress.nElapsedMs + 500) / 1000) + " s");
        break;
    case EUploadReport::Finished:
        // The last progress is drawn before EndRouter, so the bar shows the final state.
        m_progress.Transfer(result.m_strAddress, progress);
        EndRouter(true, "");
        break;
    case EUploadReport::RouterError:
        // Only the reason is set here; EndRouter keeps it when the attempt ends.
        result.m_strReason =
            "the router ended the transfer with error " + std::to_string(progress.wErrorCode);
        break;
    case EUploadReport::OptionRefused:
        result.m_strReason = "the router's options were refused (the log says which)";
        break;
    }
}
