#include "net/TftpUploadSocket.h"

#include "net/TftpDatagram.h"
#include "net/TftpErrorText.h"
#include "net/TftpOptions.h"
#include "net/TftpPackets.h"
#include "platform/Resident.h"
#include "platform/TickCount.h"
#include "platform/TimerClock.h"
#include "res/FirmwareImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Block numbers are 16 bits: a transfer must end before they wrap.
constexpr UINT MAX_BLOCK_COUNT = 65534;
// Seconds a router may ask us to wait for an acknowledgement.
constexpr int MIN_TIMEOUT = 1;
constexpr int MAX_TIMEOUT = 255;
// "Option negotiation refused".
constexpr WORD TFTP_ERROR_OPTION_REFUSED = 8;
// Progress reports are for eyes: about 20 a second is plenty, and costs a fast transfer nothing.
constexpr ULONGLONG PROGRESS_REPORT_MS = 50;
// Adaptive mode's first wait for the answer to the write request; each next one is twice as
// long, and the last ends where the fixed mode's one wait would.
constexpr UINT FIRST_REQUEST_WAIT_MS = 1000;
// "Unknown transfer ID".
constexpr WORD TFTP_ERROR_UNKNOWN_TRANSFER = 5;

BOOL IsFromRouter(const sockaddr_in& sender, const sockaddr_in& peer) {
    return sender.sin_family == AF_INET && sender.sin_addr.s_addr == peer.sin_addr.s_addr;
}

} // namespace

CTftpUploadSocket::CTftpUploadSocket() {
    std::memset(&m_peer, 0, sizeof m_peer);
    std::memset(&m_packet, 0, sizeof m_packet);
    m_timer.AddListener(this);
}

CTftpUploadSocket::~CTftpUploadSocket() {
    // The timer goes first, so that no expiry can reach a half-destroyed socket.
    m_timer.Stop();
}

void CTftpUploadSocket::SendWriteRequest(DWORD address) {
    m_nBlockSize = TFTP_REQUESTED_BLKSIZE;
    m_nTimeout = TFTP_REQUESTED_TIMEOUT;
    // A router that answers with ACK 0 instead of OACK must work on every transfer.
    m_nLastBlock = 0;
    m_nPacketLen = BuildWriteRequest(reinterpret_cast<BYTE*>(&m_packet), m_nBlockSize, m_nTimeout);
    // The image's pages, read once before the transfer, so that its blocks take no page fault.
    MapResident(g_pFirmwareImage, g_nFirmwareSize);

    std::memset(&m_peer, 0, sizeof m_peer);
    m_peer.sin_family = AF_INET;
    m_peer.sin_addr.s_addr = htonl(address);
    m_peer.sin_port = htons(TFTP_SERVER_PORT);
    SendTo(&m_packet, m_nPacketLen, reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer);

    m_progress = CUploadProgress{};
    m_progress.dwAddress = address;
    m_nStartTick = GetTickCount64();
    m_nLastReportTick = m_nStartTick;
    m_nSentAt = TimerClockNow();
    m_bResent = FALSE;
    m_nRequestSends = 1;
    m_nRequestDeadline = m_nSentAt + static_cast<ULONGLONG>(m_nTimeout) * 1000;
    m_rto.Reset(static_cast<UINT>(m_nTimeout) * 1000);
    m_bAttemptOpen = true;
    m_timer.m_nTag = 0;
    ArmTimer(m_eRetransmit == ERetransmit::Adaptive ? FIRST_REQUEST_WAIT_MS
                                                    : static_cast<UINT>(m_nTimeout) * 1000);
}

void CTftpUploadSocket::ArmTimer(UINT nMs) {
    m_nArmedMs = nMs;
    m_timer.Start(static_cast<int>(nMs), TRUE);
}

void CTftpUploadSocket::PrepareBlock(UINT nBlock) {
    const WORD block = static_cast<WORD>(nBlock);
    m_nPacketLen = BuildDataHeader(reinterpret_cast<BYTE*>(&m_packet), block);

    const unsigned long long blockSize = static_cast<unsigned long long>(m_nBlockSize);
    if (m_nBlockSize <= 0 || m_nBlockSize > TFTP_MAX_BLOCK_SIZE || block == 0)
        return;
    const unsigned long long offset = (block - 1ULL) * blockSize;
    if (offset >= g_nFirmwareSize)
        return; // past the image: the empty last block
    const unsigned long long length =
        g_nFirmwareSize - offset < blockSize ? g_nFirmwareSize - offset : blockSize;
    std::memcpy(m_packet.data, g_pFirmwareImage + offset, length);
    m_nPacketLen += static_cast<int>(length);
}

void CTftpUploadSocket::SendBlock(UINT nBlock) {
    const WORD block = static_cast<WORD>(nBlock);
    if (ntohs(m_packet.block) != block)
        PrepareBlock(block);
    SendTo(&m_packet, m_nPacketLen, reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer);
    // Only a block sent once can time the round trip.
    if (block != m_nLastBlock || m_timer.m_nTag != block) {
        m_nSentAt = TimerClockNow();
        m_bResent = FALSE;
    } else {
        m_bResent = TRUE;
    }
    m_timer.m_nTag = block;
    ArmTimer(m_eRetransmit == ERetransmit::Adaptive ? m_rto.Current()
                                                    : static_cast<UINT>(m_nTimeout) * 1000);
    m_nLastBlock = block;
    PrepareBlock(block + 1U);
}

UINT CTftpUploadSocket::GetBlockCount() const {
    return g_nFirmwareSize / static_cast<UINT>(m_nBlockSize) + 1;
}

void CTftpUploadSocket::OnReceive(int /*nErrorCode*/) {
    BYTE buffer[TFTP_RECEIVE_BUFFER_SIZE] = {};
    sockaddr_in sender{};
    int senderLength = sizeof sender;
    const int received =
        ReceiveFrom(buffer, sizeof buffer, reinterpret_cast<sockaddr*>(&sender), &senderLength);
    const BOOL truncated = received > 0 && GetLastError() == WSAEMSGSIZE;

    // Nothing is ours before the first write request, and only the router may steer a
    // transfer: any other host could abort it, restart it or divert the image.
    if (m_peer.sin_family != AF_INET || !IsFromRouter(sender, m_peer))
        return;

    const CTftpDatagram datagram(buffer, received, truncated);
    switch (datagram.GetOpcode()) {
    case TFTP_OACK:
        OnOptionAck(datagram, sender);
        break;
    case TFTP_ACK:
        OnAck(datagram, sender);
        break;
    case TFTP_ERROR:
        OnError(datagram);
        break;
    default:
        break;
    }
}

void CTftpUploadSocket::OnOptionAck(const CTftpDatagram& oack, const sockaddr_in& sender) {
    if (IsStrayOptionAck(sender))
        return;
    // The value cut off at the buffer's end would read as a different number ("512" as "51").
    if (oack.IsTruncated()) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "Refused the router's options: its OACK is longer than %d bytes.",
                      TFTP_RECEIVE_BUFFER_SIZE);
        Refuse(line, sender);
        return;
    }
    // Kept before the options change the block size, for a transfer started over.
    const CUploadProgress before = GetProgress();
    m_progress.nMostBlocksAcked = before.nMostBlocksAcked;
    m_progress.dwMostBytesAcked = before.dwMostBytesAcked;
    if (!AcceptOptions(ReadOptions(oack), sender))
        return;
    m_rto.SetCeiling(static_cast<UINT>(m_nTimeout) * 1000);
    if (m_nLastBlock == 0 && !m_bResent)
        m_rto.Sample(TimerClockNow() - m_nSentAt);
    // SendBlock restarts the timer in place.
    m_peer.sin_port = sender.sin_port;
    m_progress.nBlocksAcked = 0;
    PrepareBlock(1);
    SendBlock(1);
    // Reported once the router has its next block: the owner's drawing must not hold it up.
    Report(EUploadReport::Accepted);
}

BOOL CTftpUploadSocket::AcceptOptions(const CTftpOptions& options, const sockaddr_in& sender) {
    // The size kept when the OACK names none must fit the image's block numbers as well.
    const int blockSize = options.m_bBlockSize ? options.m_nBlockSize : m_nBlockSize;
    if (blockSize < 1 || blockSize > TFTP_MAX_BLOCK_SIZE ||
        g_nFirmwareSize / static_cast<UINT>(blockSize) + 1 > MAX_BLOCK_COUNT) {
        RefuseOption(TFTP_OPTION_BLKSIZE, blockSize, "1 to 4108 bytes, fewer than 65535 blocks",
                     sender);
        return FALSE;
    }
    const int timeout = options.m_bTimeout ? options.m_nTimeout : m_nTimeout;
    if (timeout < MIN_TIMEOUT || timeout > MAX_TIMEOUT) {
        RefuseOption(TFTP_OPTION_TIMEOUT, timeout, "1 to 255 seconds", sender);
        return FALSE;
    }
    m_nBlockSize = blockSize;
    m_nTimeout = timeout;
    return TRUE;
}

void CTftpUploadSocket::RefuseOption(const char* name, int value, const char* allowed,
                                     const sockaddr_in& sender) {
    char line[96];
    std::snprintf(line, sizeof line, "Refused the router's option %s %d (allowed: %s).", name,
                  value, allowed);
    Refuse(line, sender);
}

void CTftpUploadSocket::Refuse(const char (&line)[96], const sockaddr_in& sender) {
    m_timer.Stop();
    m_pOwner->AppendLine(line);
    Report(EUploadReport::OptionRefused);

    // Built apart from m_packet, which still holds the next block of the transfer.
    BYTE error[TFTP_HEADER_SIZE + sizeof line];
    const int length = BuildError(error, TFTP_ERROR_OPTION_REFUSED, line);
    SendTo(error, length, reinterpret_cast<const sockaddr*>(&sender), sizeof sender);
    EndAttempt();
}

void CTftpUploadSocket::OnAck(const CTftpDatagram& ack, const sockaddr_in& sender) {
    const WORD block = ack.GetBlock();
    // A repeated ACK of the previous block must not stop the timer that will send the
    // outstanding block again, nor be answered with DATA.
    if (block != m_nLastBlock)
        return;
    m_peer.sin_port = sender.sin_port;
    m_progress.nBlocksAcked = block;
    if (!m_bResent)
        m_rto.Sample(TimerClockNow() - m_nSentAt);
    // SendBlock restarts the running timer in place, which costs far less than a stop and a
    // fresh start on every block.
    if (block < static_cast<WORD>(GetBlockCount())) {
        SendBlock(block + 1U);
        // Reported once the router has its next block: the owner's drawing must not hold it up.
        if (block == 0) {
            Report(EUploadReport::Accepted);
        } else {
            const ULONGLONG now = GetTickCount64();
            if (now - m_nLastReportTick >= PROGRESS_REPORT_MS) {
                m_nLastReportTick = now;
                Report(EUploadReport::Progress);
            }
        }
        return;
    }
    m_timer.Stop();
    Report(EUploadReport::Finished);
    EndAttempt();
}

CUploadProgress CTftpUploadSocket::GetProgress() const {
    CUploadProgress progress = m_progress;
    const unsigned long long bytes =
        static_cast<unsigned long long>(progress.nBlocksAcked) * m_nBlockSize;
    progress.nBlockCount = GetBlockCount();
    progress.nBlockSize = static_cast<UINT>(m_nBlockSize);
    progress.dwBytesAcked = bytes < g_nFirmwareSize ? static_cast<DWORD>(bytes) : g_nFirmwareSize;
    progress.nElapsedMs = GetTickCount64() - m_nStartTick;
    if (progress.nBlocksAcked >= progress.nMostBlocksAcked) {
        progress.nMostBlocksAcked = progress.nBlocksAcked;
        progress.dwMostBytesAcked = progress.dwBytesAcked;
    }
    return progress;
}

// Derived figures are worked out here, not per block.
void CTftpUploadSocket::Report(EUploadReport report) {
    if (m_bAttemptOpen)
        m_pOwner->ReportUpload(report, GetProgress());
}

void CTftpUploadSocket::EndAttempt() {
    if (!m_bAttemptOpen)
        return;
    m_bAttemptOpen = false;
    m_pOwner->AttemptEnded();
}

void CTftpUploadSocket::Abandon() {
    m_timer.Stop();
    m_bAttemptOpen = false;
}

void CTftpUploadSocket::OnError(const CTftpDatagram& error) {
    const WORD code = error.GetErrorCode();
    if (code != TFTP_CODE_ROUTER_MESSAGE)
        m_timer.Stop();
    char text[TFTP_ERROR_TEXT_SIZE];
    if (FormatErrorText(error, text) == TFTP_ERROR_ROUTER_MESSAGE)
        m_pOwner->AppendText(text);
    else
        m_pOwner->AppendLine(text);
    if (code != TFTP_CODE_ROUTER_MESSAGE) {
        m_progress.wErrorCode = code;
        m_progress.strRouterText = error.GetErrorMessage();
        Report(EUploadReport::RouterError);
        m_progress.strRouterText = {};
        EndAttempt();
    }
}

BOOL CTftpUploadSocket::IsStrayOptionAck(const sockaddr_in& sender) {
    const BOOL bTransferPort =
        m_peer.sin_port == sender.sin_port || m_peer.sin_port == htons(TFTP_SERVER_PORT);
    if (m_eRetransmit != ERetransmit::Adaptive || m_nRequestSends < 2 || bTransferPort)
        return FALSE;
    BYTE error[TFTP_HEADER_SIZE + 32];
    const int length = BuildError(error, TFTP_ERROR_UNKNOWN_TRANSFER, "Unknown transfer ID");
    SendTo(error, length, reinterpret_cast<const sockaddr*>(&sender), sizeof sender);
    return TRUE;
}

BOOL CTftpUploadSocket::ResendWriteRequest() {
    const ULONGLONG now = TimerClockNow();
    if (m_eRetransmit != ERetransmit::Adaptive || now >= m_nRequestDeadline)
        return FALSE;
    SendTo(&m_packet, m_nPacketLen, reinterpret_cast<const sockaddr*>(&m_peer), sizeof m_peer);
    ++m_nRequestSends;
    m_bResent = TRUE;
    ++m_progress.nResends;
    m_progress.nResendWaitMs += m_nArmedMs;
    const ULONGLONG wait = static_cast<ULONGLONG>(FIRST_REQUEST_WAIT_MS) << (m_nRequestSends - 1);
    ArmTimer(static_cast<UINT>(std::min(wait, m_nRequestDeadline - now)));
    return TRUE;
}

void CTftpUploadSocket::OnTimeout(CNotifyTimer* /*timer*/, WORD tag) {
    // Tag 0: the write request awaits its answer; only the adaptive mode repeats it.
    if (tag == 0) {
        if (!ResendWriteRequest())
            Report(EUploadReport::Unanswered);
        return;
    }
    ++m_progress.nResends;
    m_progress.nResendWaitMs += m_nArmedMs;
    if (m_eRetransmit == ERetransmit::Adaptive)
        m_rto.Backoff();
    SendBlock(tag);
    Report(EUploadReport::Resent);
}
