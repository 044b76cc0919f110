#pragma once
// Logs in to the router's plain-text service on TCP port 23, answering its user-ID and
// password prompts with what the operator types, and starts the upload at its command prompt.
#include "net/LoginOwner.h"
#include "net/TelnetFilter.h"
#include "platform/CString.h"
#include "platform/Socket.h"
#include "timer/NotifyTimer.h"

// The router's command prompt.
extern CString g_strPrompt;
// The TCP port of the router's login service.
inline constexpr UINT LOGIN_PORT = 23;

class CLoginSocket : public CSocket, public ITimerListener {
public:
    enum : BYTE {
        LOGIN_USER_ID = 0,
        LOGIN_PASSWORD = 1,
        LOGIN_PROMPT = 2,
        LOGIN_DONE = 254,
        LOGIN_FAILED = 255,
    };

    CLoginSocket();
    ~CLoginSocket() override;

    // ip: the router's address in host byte order. false when the attempt ended at once, its
    // reason already in the log.
    bool Login(DWORD ip);

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;

    CString m_strReceived;
    BYTE m_nState = LOGIN_USER_ID;
    CNotifyTimer m_timer;
    ILoginOwner* m_pOwner = nullptr;

protected:
    void OnReceive(int nErrorCode) override;
    void OnConnect(int nErrorCode) override;

private:
    void Ask(LPCTSTR label);
    void EndAttempt(ELoginReport reason);

    // Why the attempt ends when a prompt could not be answered.
    ELoginReport m_eFailure = ELoginReport::Cancelled;
    CTelnetFilter m_telnet;
    // The end of the text before, which the next text may complete to a word.
    CString m_strWordStart;
};
