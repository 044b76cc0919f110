#pragma once
// What the sockets ask of whoever owns them: the main window, the console, or a test's
// recording owner. The log and control operations are the operator's view of the system; the
// reports describe progress for a status line or a terminal and never add to the log.
#include "platform/CString.h"
#include "platform/WinTypes.h"

#include <string_view>

// How a login attempt went. The router's own words are in the log already.
enum class ELoginReport : BYTE {
    Connected,     // the connection is up and "Login ..." is in the log
    CreateFailed,  // no socket could be made; the code is the socket error
    ConnectFailed, // the code is the one logged after "Connect error"
    Refused,       // the router answered the login with an error
    Cancelled,     // a prompt was not answered
    Lost,          // the connection failed while the login went on
    TimedOut,      // "Timeout !!"
};

enum class EUploadReport : BYTE {
    Accepted,      // the router took the write request (an OACK, or ACK 0)
    Progress,      // blocks were acknowledged; reported at most about 20 times a second
    Resent,        // a block was sent again when its timer expired
    Unanswered,    // the write request's timer expired unanswered: nothing more will be sent
    Finished,      // the last block was acknowledged
    RouterError,   // the router ended the transfer with an error code
    OptionRefused, // the router's options were refused with ERROR 8
};

struct CUploadProgress {
    DWORD dwAddress = 0; // host byte order
    UINT nBlocksAcked = 0;
    // The most this transfer ever had acknowledged, though the router may have started it over.
    UINT nMostBlocksAcked = 0;
    DWORD dwMostBytesAcked = 0;
    UINT nBlockCount = 0;
    DWORD dwBytesAcked = 0;
    UINT nBlockSize = 0;
    UINT nResends = 0;
    // What the resends cost: the waits that ran out before them.
    ULONGLONG nResendWaitMs = 0;
    WORD wErrorCode = 0;
    // With RouterError: the router's own text in its ERROR packet, valid during the report only.
    std::string_view strRouterText;
    ULONGLONG nElapsedMs = 0; // since the write request went out
};

class ISocketOwner {
public:
    // The log and the controls.
    virtual void ClearLog() = 0;
    virtual void AppendText(LPCTSTR lpszText) = 0;
    virtual void AppendLine(LPCTSTR lpszText) = 0;
    virtual void RestoreControls() = 0;
    // The address comes in network byte order, as a socket address holds it.
    virtual void ShowFoundAddress(DWORD dwAddress) = 0;
    // Reads the router's address and starts the write transfer.
    virtual void StartUpload() = 0;

    // Asks the operator for the answer to one of the router's prompts. FALSE when none is given.
    virtual BOOL AskOperator(LPCTSTR lpszLabel, CString& strAnswer) = 0;

    // Reports come before the RestoreControls that ends the same attempt.
    virtual void ReportLogin(ELoginReport report, int nCode) = 0;
    virtual void ReportUpload(EUploadReport report, const CUploadProgress& progress) = 0;

protected:
    ~ISocketOwner() = default;
};
