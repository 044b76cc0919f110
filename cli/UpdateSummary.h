#pragma once
// What became of each router of an update run: one line each for the operator, and the same
// as JSON for a script.
#include "res/FirmwareIdentity.h"

#include <string>
#include <vector>

struct CRouterResult {
    std::string m_strAddress;
    bool m_bFinished = false;
    std::string m_strReason; // why it failed; empty when it finished
    unsigned long m_nBytes = 0;
    unsigned m_nBlocks = 0;
    double m_dSeconds = 0;
    unsigned m_nRetransmissions = 0;
};

// "127.0.0.2  finished  1720313 bytes  0.81 s", or "failed: REASON" in the middle.
std::string SummaryLine(const CRouterResult& result);

// The summary as one JSON document: the image's size and SHA-256, and each router.
std::string SummaryJson(const std::vector<CRouterResult>& results, const CFirmwareIdentity& image);
