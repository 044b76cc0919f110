#pragma once
// Writes the firmware image into the router over TFTP, block by block in lock-step, sending
// the outstanding block again at every expiry of the negotiated timeout, or, when asked for,
// of a wait learned from the router's acknowledgements.
#include "net/RetransmitTimeout.h"
#include "net/TftpProtocol.h"
#include "net/UploadOwner.h"
#include "platform/AsyncSocket.h"
#include "timer/NotifyTimer.h"

class CTftpDatagram;
struct CTftpOptions;

// Largest block the packet buffer holds.
inline constexpr int TFTP_MAX_BLOCK_SIZE = 4108;

class CTftpUploadSocket : public CAsyncSocket, public ITimerListener {
public:
    CTftpUploadSocket();
    ~CTftpUploadSocket() override;

    // address: the router's IPv4 address in host byte order.
    void SendWriteRequest(DWORD address);
    void PrepareBlock(UINT nBlock);
    void SendBlock(UINT nBlock);
    UINT GetBlockCount() const;
    // How far the transfer has got, at any moment.
    CUploadProgress GetProgress() const;
    // The owner gives the attempt up itself: the timer stops and nothing more of the attempt
    // is reported. The router is not told.
    void Abandon();

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;

    sockaddr_in m_peer;
    int m_nBlockSize = TFTP_REQUESTED_BLKSIZE;
    int m_nTimeout = TFTP_REQUESTED_TIMEOUT;
    WORD m_nLastBlock = 0;
    struct {
        WORD opcode;
        WORD block;
        BYTE data[TFTP_MAX_BLOCK_SIZE];
    } m_packet;
    int m_nPacketLen = 0;
    CNotifyTimer m_timer;
    IUploadOwner* m_pOwner = nullptr;
    // Set by the owner before the write request; the window keeps the fixed interval.
    ERetransmit m_eRetransmit = ERetransmit::Fixed;

protected:
    void OnReceive(int nErrorCode) override;

private:
    void OnOptionAck(const CTftpDatagram& oack, const sockaddr_in& sender);
    void OnAck(const CTftpDatagram& ack, const sockaddr_in& sender);
    void OnError(const CTftpDatagram& error);
    BOOL AcceptOptions(const CTftpOptions& options, const sockaddr_in& sender);
    void RefuseOption(const char* name, int value, const char* allowed, const sockaddr_in& sender);
    // ERROR 8 with the line to the sender, the line in the log, the attempt ended.
    void Refuse(const char (&line)[96], const sockaddr_in& sender);
    void Report(EUploadReport report);
    // Arms the timer with the wait of the mode, remembered as what an expiry cost.
    void ArmTimer(UINT nMs);
    // Adaptive mode: the unanswered write request goes again, within the fixed mode's wait.
    BOOL ResendWriteRequest();
    // Adaptive mode: an OACK from a port other than the transfer's answers a repeated write
    // request; it is told so and goes no further.
    BOOL IsStrayOptionAck(const sockaddr_in& sender);
    void EndAttempt();

    // What the owner is told that no other member holds.
    CUploadProgress m_progress;
    ULONGLONG m_nStartTick = 0;
    ULONGLONG m_nLastReportTick = 0;

    CRetransmitTimeout m_rto;
    // On the timer clock, when the outstanding packet first went out; whether it went again.
    ULONGLONG m_nSentAt = 0;
    BOOL m_bResent = FALSE;
    UINT m_nArmedMs = 0;
    int m_nRequestSends = 0;
    ULONGLONG m_nRequestDeadline = 0;
    // From the write request to the attempt's end. What the router sends after that still gets
    // its answer, but is no longer reported: the owner may have started something else.
    bool m_bAttemptOpen = false;
};
