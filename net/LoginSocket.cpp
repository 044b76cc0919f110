#include "net/LoginSocket.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

CString g_strPrompt = ">";

namespace {

// From the connection to the router's first text, and then between two of its texts.
constexpr int FIRST_REPLY_MS = 10000;
constexpr int NEXT_REPLY_MS = 5000;
constexpr int RECEIVE_SIZE = 1024;

// The longest end of the text that could be the start of a word the login looks for: a router
// that writes a few bytes at a time splits its words across reads. A whole word is never part
// of it, so a word is matched once.
CString WordStartAtEnd(const CString& strText) {
    const char* const words[] = {"USER_ID", "Password", "Error", "error", g_strPrompt};
    std::size_t nLongest = 0;
    for (const char* word : words) {
        const std::string_view view(word);
        if (view.empty())
            continue;
        for (std::size_t n = std::min(view.size() - 1, strText.size()); n > nLongest; --n)
            if (strText.compare(strText.size() - n, n, view.substr(0, n)) == 0) {
                nLongest = n;
                break;
            }
    }
    return CString(strText.substr(strText.size() - nLongest));
}

} // namespace

CLoginSocket::CLoginSocket() {
    m_timer.AddListener(this);
}

CLoginSocket::~CLoginSocket() {
    m_timer.Stop();
}

bool CLoginSocket::Login(DWORD ip) {
    if (!Create(0, SOCK_STREAM, FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE,
                nullptr)) {
        m_pOwner->AppendLine("Can't create socket");
        m_pOwner->ReportLogin(ELoginReport::CreateFailed, WSAGetLastError());
        return false;
    }
    sockaddr_in router{};
    router.sin_family = AF_INET;
    router.sin_addr.s_addr = htonl(ip);
    router.sin_port = htons(LOGIN_PORT);

    m_telnet.Reset();
    m_strWordStart.Empty();
    m_pOwner->ClearLog();
    m_pOwner->AppendLine("Connecting ...");
    if (!Connect(reinterpret_cast<const sockaddr*>(&router), sizeof router)) {
        const int error = WSAGetLastError();
        CString line;
        line.Format("Connect error %d", error);
        m_pOwner->AppendLine(line);
        Close();
        m_pOwner->ReportLogin(ELoginReport::ConnectFailed, error);
        return false;
    }
    m_pOwner->AppendLine("Login ...");
    m_pOwner->ReportLogin(ELoginReport::Connected, 0);
    m_nState = LOGIN_USER_ID;
    m_timer.m_nTag = 0;
    m_timer.Start(FIRST_REPLY_MS, TRUE);
    return true;
}

void CLoginSocket::OnReceive(int nErrorCode) {
    // A stopped timer means no attempt is running, or a prompt is open.
    if (m_timer.m_nTimerId == 0)
        return;
    if (nErrorCode != 0) {
        EndAttempt(ELoginReport::Lost);
        return;
    }
    char buffer[RECEIVE_SIZE + 1];
    const int received = Receive(buffer, RECEIVE_SIZE, 0);
    if (received <= 0) {
        EndAttempt(ELoginReport::Lost);
        return;
    }
    buffer[received] = '\0';
    std::string strFiltered;
    std::string strRefusals;
    m_telnet.Take(buffer, received, strFiltered, strRefusals);
    // The text ends at the first zero byte.
    const char* text = strFiltered.c_str();
    // A read that held nothing but telnet commands adds nothing to the log.
    const bool bShown = !m_telnet.IsTelnet() || *text != '\0';
    // A word cut off by a zero byte does not go on after it.
    const bool bWhole = std::strlen(text) == strFiltered.size();
    m_strReceived += m_strWordStart;
    m_strWordStart.Empty();
    m_strReceived += text;
    if (bShown)
        m_pOwner->AppendText(text);
    if (!strRefusals.empty() &&
        Send(strRefusals.data(), static_cast<int>(strRefusals.size()), 0) <= 0) {
        EndAttempt(ELoginReport::Lost);
        return;
    }

    if (m_strReceived.Find("USER_ID") >= 0)
        m_nState = LOGIN_USER_ID;
    if (m_strReceived.Find("Password") >= 0)
        m_nState = LOGIN_PASSWORD;
    if (m_nState > LOGIN_PASSWORD &&
        (m_strReceived.Find("Error") >= 0 || m_strReceived.Find("error") >= 0)) {
        EndAttempt(ELoginReport::Refused);
        return;
    }

    switch (m_nState) {
    case LOGIN_USER_ID:
        if (m_strReceived.Find("USER_ID") >= 0)
            Ask("User ID :");
        break;
    case LOGIN_PASSWORD:
        if (m_strReceived.Find("Password") >= 0)
            Ask("Password :");
        break;
    case LOGIN_PROMPT:
        if (m_strReceived.Find(g_strPrompt) >= 0) {
            m_timer.Stop();
            Close();
            m_pOwner->AppendLine("");
            m_pOwner->AppendLine("");
            m_pOwner->StartUpload();
            m_nState = LOGIN_DONE;
        }
        break;
    default:
        break;
    }

    if (bWhole && m_nState < LOGIN_DONE)
        m_strWordStart = WordStartAtEnd(m_strReceived);
    m_strReceived.Empty();
    if (m_nState < LOGIN_DONE)
        m_timer.Start(NEXT_REPLY_MS, TRUE);
    if (m_nState == LOGIN_FAILED)
        EndAttempt(m_eFailure);
}

void CLoginSocket::OnConnect(int /*nErrorCode*/) {
    // The outcome of a connect is taken from Connect itself.
}

void CLoginSocket::Ask(LPCTSTR label) {
    // No time-out may end the attempt while the operator types.
    m_timer.Stop();
    CString answer;
    if (!m_pOwner->AskOperator(label, answer)) {
        m_eFailure = ELoginReport::Cancelled;
        m_nState = LOGIN_FAILED;
        return;
    }
    answer += '\r';
    answer = m_telnet.Escape(answer);
    if (Send(answer.c_str(), answer.GetLength(), 0) > 0) {
        ++m_nState;
    } else {
        m_eFailure = ELoginReport::Lost;
        m_nState = LOGIN_FAILED;
    }
}

void CLoginSocket::EndAttempt(ELoginReport reason) {
    m_timer.Stop();
    Close();
    m_pOwner->ReportLogin(reason, 0);
    m_pOwner->AttemptEnded();
}

void CLoginSocket::OnTimeout(CNotifyTimer* /*timer*/, WORD /*tag*/) {
    Close();
    m_pOwner->AppendLine("Timeout !!");
    m_pOwner->ReportLogin(ELoginReport::TimedOut, 0);
    m_pOwner->AttemptEnded();
}
