#include "cli/FleetRun.h"

#include "cli/Console.h"
#include "cli/SummaryFile.h"
#include "net/ReportWords.h"
#include "platform/WinApp.h"
#include "res/FirmwareIdentity.h"

#include <csignal>
#include <cstdio>

namespace {

// The next step runs as soon as the handler that asked for it has returned.
constexpr int NEXT_STEP_MS = 1;

constexpr int EXIT_ALL_FINISHED = 0;
constexpr int EXIT_SOME_FAILED = 1;

} // namespace

CFleetRun::CFleetRun(const std::vector<DWORD>& addresses, const CFleetSettings& settings,
                     CConsole& console, CSummaryFile* pSummary)
    : m_settings(settings), m_console(console), m_pSummary(pSummary), m_slots(addresses.size()) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        m_slots[i].dwAddress = addresses[i];
        m_slots[i].result.m_strAddress = DottedAddress(addresses[i]);
    }
    m_stepTimer.AddListener(this);
}

CFleetRun::~CFleetRun() {
    m_stepTimer.Stop();
}

bool CFleetRun::WriteFirstSummary(std::string& strWhy) {
    m_run.m_strStarted = UtcNow();
    // The summary of an earlier run must not pass for this one's, even for a moment.
    return WriteSummary(false, strWhy);
}

void CFleetRun::Start() {
    if (m_run.m_strStarted.empty())
        m_run.m_strStarted = UtcNow();
    Step();
}

void CFleetRun::StartRouter(std::size_t nIndex) {
    CSlot& slot = m_slots[nIndex];
    slot.pRun = std::make_unique<CRouterRun>(slot.dwAddress, m_settings.router, m_console, *this);
    ++m_nRunning;
    m_console.Line(slot.result.m_strAddress + ": updating (" + std::to_string(nIndex + 1) + " of " +
                   std::to_string(m_slots.size()) + ")");
    slot.pRun->Start();
}

void CFleetRun::OnRouterEnded(CRouterRun& /*router*/) {
    // The router is in one of its own handlers: it goes, and the next starts, from the loop.
    m_stepTimer.m_nTag = 0;
    m_stepTimer.Start(NEXT_STEP_MS, TRUE);
}

void CFleetRun::OnTimeout(CNotifyTimer* /*timer*/, WORD /*tag*/) {
    Step();
}

void CFleetRun::Step() {
    if (m_bFinished)
        return;
    bool bEnded = false;
    for (CSlot& slot : m_slots) {
        if (!slot.pRun || !slot.pRun->Ended())
            continue;
        slot.result = slot.pRun->Result();
        slot.pRun.reset();
        --m_nRunning;
        bEnded = true;
        if (slot.result.m_eOutcome != ERouterOutcome::Finished)
            ++m_nFailures;
    }
    if (m_settings.nMaxFailures > 0 && m_nFailures >= m_settings.nMaxFailures && !m_bStopping) {
        m_bStopping = true;
        for (std::size_t i = m_nNext; i < m_slots.size(); ++i) {
            m_slots[i].result.m_eOutcome = ERouterOutcome::Skipped;
            m_slots[i].result.m_strReason = "not started: " + std::to_string(m_nFailures) +
                                            " routers had failed (--max-failures " +
                                            std::to_string(m_settings.nMaxFailures) + ")";
        }
        m_nNext = m_slots.size();
    }
    while (!m_bStopping && m_nNext < m_slots.size() && m_nRunning < m_settings.nJobs)
        StartRouter(m_nNext++);
    // A router may end at once, inside its Start: the loop comes back for it.
    if (bEnded)
        WriteSummary(false);
    UpdateTotals();
    if (m_nRunning == 0 && m_nNext >= m_slots.size())
        Finish(m_nFailures == 0 ? EXIT_ALL_FINISHED : EXIT_SOME_FAILED);
}

void CFleetRun::OnSignal(int nSignal) {
    if (m_bFinished)
        return;
    m_bStopping = true;
    m_run.m_nSignal = nSignal;
    const std::string strWhy = "the run was interrupted (" + SignalName(nSignal) + ")";
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        CSlot& slot = m_slots[i];
        if (i >= m_nNext) {
            slot.result.m_eOutcome = ERouterOutcome::Skipped;
            slot.result.m_strReason = "not started: " + strWhy;
        } else if (slot.pRun) {
            slot.pRun->Interrupt(strWhy);
            slot.result = slot.pRun->Result();
            slot.pRun.reset();
        }
    }
    m_nNext = m_slots.size();
    m_nRunning = 0;
    Finish(128 + nSignal);
}

std::vector<CRouterResult> CFleetRun::Results() const {
    std::vector<CRouterResult> results;
    results.reserve(m_slots.size());
    for (const CSlot& slot : m_slots)
        results.push_back(slot.pRun ? slot.pRun->Result() : slot.result);
    return results;
}

bool CFleetRun::WriteSummary(bool bLast, std::string& strWhy) {
    return m_pSummary == nullptr ||
           m_pSummary->Write(SummaryJson(Results(), m_run, GetFirmwareIdentity()), bLast, strWhy);
}

bool CFleetRun::WriteSummary(bool bLast) {
    std::string why;
    if (WriteSummary(bLast, why))
        return true;
    m_console.Line("movaran: " + why);
    return false;
}

void CFleetRun::UpdateTotals() {
    if (m_slots.size() < 2)
        return;
    std::size_t nDone = 0;
    for (const CSlot& slot : m_slots)
        nDone += !slot.pRun && slot.result.m_eOutcome != ERouterOutcome::Pending;
    m_console.Totals(std::to_string(nDone) + " of " + std::to_string(m_slots.size()) + " done, " +
                     std::to_string(m_nFailures) + " failed, " + std::to_string(m_nRunning) +
                     " in progress");
}

void CFleetRun::Finish(int nExitStatus) {
    m_bFinished = true;
    m_stepTimer.Stop();
    m_run.m_eState = m_run.m_nSignal != 0 ? ERunState::Interrupted : ERunState::Ended;
    m_run.m_strEnded = UtcNow();
    const std::vector<CRouterResult> results = Results();
    std::string lines;
    for (const CRouterResult& result : results)
        lines += SummaryLine(result) + "\n";
    m_console.ClearLive();
    std::fprintf(stderr, "Summary:\n%s", lines.c_str());
    std::fflush(stderr);
    m_run.m_nExitStatus = nExitStatus;
    if (!WriteSummary(true) && nExitStatus == EXIT_ALL_FINISHED)
        nExitStatus = EXIT_SOME_FAILED;
    PostQuitMessage(nExitStatus);
}
