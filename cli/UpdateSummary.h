#pragma once
// What became of each router of an update run: one line each for the operator, and the same
// as JSON for a script, written anew as each router ends.
#include "res/FirmwareIdentity.h"

#include <string>
#include <vector>

enum class ERouterOutcome : BYTE {
    Pending,         // not started yet
    Running,         // started, not ended yet
    Finished,        // the last block was acknowledged
    Failed,          // the attempt ended without the image written; the reason says why
    Interrupted,     // a signal ended the run while this router was in progress
    Skipped,         // never started: the run stopped first
    NotBack,         // finished, but not seen back from its restart within the window
    AlreadyFinished, // finished in the run being resumed: not contacted in this one
};

struct CRouterResult {
    std::string m_strAddress;
    ERouterOutcome m_eOutcome = ERouterOutcome::Pending;
    std::string m_strReason; // why it did not finish; empty when it did
    // The error that ended it: the router's TFTP error, or the connection's socket error.
    bool m_bError = false;
    int m_nErrorCode = 0;
    std::string m_strErrorText;
    unsigned long m_nBytes = 0;
    unsigned m_nBlocks = 0;
    double m_dSeconds = 0;
    unsigned m_nRetransmissions = 0;
    unsigned long long m_nRetransmissionWaitMs = 0; // the waits that ran out before them
    std::string m_strStarted;                       // ISO 8601, UTC; empty until it started
    std::string m_strEnded;                         // likewise, until it ended
    std::string m_strLogError; // why its log file lacks text, "" when it has it all
    // Watched for its restart: seconds from the last acknowledgement until it was first seen
    // gone, and until it was back; below 0 when not (yet) seen.
    double m_dGoneAfter = -1;
    double m_dBackAfter = -1;
    // Watched for the whole window and never seen gone: it did not seem to restart.
    bool m_bStayed = false;
};

// Starting: no router contacted yet.
enum class ERunState : BYTE { Starting, Running, Ended, Interrupted };

struct CRunRecord {
    ERunState m_eState = ERunState::Starting;
    std::string m_strStarted;
    std::string m_strEnded;
    int m_nExitStatus = -1; // -1 while running
    int m_nSignal = 0;      // the signal that interrupted it
    // The first write of the run's own (a log, the summary) that failed, "" when none did.
    std::string m_strWriteError;
};

// The moment now, as ISO 8601 in UTC with milliseconds: "2026-12-13T10:04:05.123Z".
std::string UtcNow();

// "finished", "failed", ...
const char* OutcomeName(ERouterOutcome eOutcome);

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N" for another.
std::string SignalName(int nSignal);

// "127.0.0.2  finished  1720313 bytes  0.81 s", or "failed: REASON" in the middle; resends,
// when there were any, and the time they cost at the end: "  3 resent (30.0 s)"; then how its
// restart went, when it was watched ("  back after 4.1 s"), or when it ended in an earlier run.
std::string SummaryLine(const CRouterResult& result);

// The summary as one JSON document: the image's size and SHA-256, the run, and each router.
std::string SummaryJson(const std::vector<CRouterResult>& results, const CRunRecord& run,
                        const CFirmwareIdentity& image);
