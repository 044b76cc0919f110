#pragma once
// A search from the command line: the same probes and 10-second window as Search. Plain, it
// prints the first router's address as soon as it answers and, at the window's end, says on
// standard error how many others answered; with --all it prints every router that answered,
// one address a line, in the order they answered. The search's own lines go to standard error.
#include "net/DiscoverySocket.h"
#include "net/SearchOwner.h"
#include "timer/NotifyTimer.h"

#include <string>
#include <vector>

class CConsole;

class CSearchRun : public ISearchOwner, public ITimerListener {
public:
    // strInterface: the one interface to search through; empty for all of them.
    CSearchRun(bool bAll, const std::string& strInterface, CConsole& console);
    ~CSearchRun();
    CSearchRun(const CSearchRun&) = delete;
    CSearchRun& operator=(const CSearchRun&) = delete;

    // Sends the probes; the end comes through PostQuitMessage with the exit status. False,
    // with the reason on standard error, when the search socket cannot be opened.
    bool Start();

    void ClearLog() override;
    void AppendText(LPCTSTR lpszText) override;
    void AppendLine(LPCTSTR lpszText) override;
    void ShowFoundAddress(DWORD dwAddress) override;

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;

private:
    // The search's socket, which also notes every router that answers while the window is
    // open, not only the first.
    class CAnswerWatch : public CDiscoverySocket {
    public:
        explicit CAnswerWatch(CSearchRun& run) : m_run(run) {}

    protected:
        void OnReceive(int nErrorCode) override;

    private:
        CSearchRun& m_run;
    };

    void NoteAnswer(DWORD dwAddress);

    const bool m_bAll;
    CConsole& m_console;
    std::vector<DWORD> m_answered; // host byte order, in the order they answered
    bool m_bWindowOpen = false;
    CAnswerWatch m_socket;
    CNotifyTimer m_windowTimer;
};
