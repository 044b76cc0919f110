#include "cli/FleetRun.h"

#include "cli/Console.h"
#include "cli/SummaryFile.h"
#include "net/ReportWords.h"
#include "platform/TickCount.h"
#include "platform/TimerClock.h"
#include "platform/WinApp.h"
#include "res/FirmwareIdentity.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// The next step runs as soon as the handler that asked for it has returned.
constexpr int NEXT_STEP_MS = 1;
// How soon after the last write the summary is written again: for a router's step, and for
// bytes alone. Many routers' steps in a burst share one write.
constexpr ULONGLONG PHASE_WRITE_GAP_MS = 100;
constexpr ULONGLONG BYTES_WRITE_GAP_MS = 1000;
// A router waiting for a descriptor while none of ours runs waits for other processes' to go.
constexpr int RETRY_MS = 250;
constexpr int MAX_IDLE_RETRIES = 40;
// What the process holds beside its routers' descriptors: the summary's new file, reading the
// descriptor table, and room for what a library opens on its own.
constexpr int RESERVED_DESCRIPTORS = 8;

constexpr int EXIT_ALL_FINISHED = 0;
constexpr int EXIT_SOME_FAILED = 1;
// Probes of watched routers at once: one descriptor each, a fifth of what is left, and no more
// than this, which keeps a thousand routers that answer at once probed about every second.
constexpr int MAX_WATCH_PROBES = 256;

std::string Routers(std::size_t nCount) {
    return std::to_string(nCount) + (nCount == 1 ? " router" : " routers");
}

} // namespace

int RoutersThatFit(long long nLimit, int nOpen, int nPerRouter) {
    const long long nFree = nLimit - nOpen - RESERVED_DESCRIPTORS;
    if (nFree < nPerRouter)
        return 1;
    return static_cast<int>(std::min<long long>(nFree / nPerRouter, 1 << 20));
}

int WatchProbesThatFit(long long nLimit, int nOpen) {
    const long long nFree = nLimit - nOpen - RESERVED_DESCRIPTORS;
    return static_cast<int>(std::clamp<long long>(nFree / 5, 1, MAX_WATCH_PROBES));
}

std::string TotalsText(std::size_t nDone, std::size_t nRouters, int nFailed, int nRunning,
                       int nWatching) {
    std::string text;
    if (nRouters > 1)
        text = std::to_string(nDone) + " of " + std::to_string(nRouters) + " done, " +
               std::to_string(nFailed) + " failed, " + std::to_string(nRunning) + " in progress";
    if (nWatching > 0)
        text += (text.empty() ? "" : "; ") + std::string("waiting for ") +
                Routers(static_cast<std::size_t>(nWatching)) + " to restart";
    return text;
}

CFleetRun::CFleetRun(const std::vector<DWORD>& addresses, const CFleetSettings& settings,
                     CConsole& console, CSummaryFile* pSummary)
    : m_settings(settings), m_console(console), m_pSummary(pSummary),
      m_probeTurns(settings.nWatchProbes), m_slots(addresses.size()), m_nJobsNow(settings.nJobs) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        m_slots[i].dwAddress = addresses[i];
        m_slots[i].result.m_strAddress = DottedAddress(addresses[i]);
    }
    m_stepTimer.AddListener(this);
    m_summaryTimer.AddListener(this);
    m_retryTimer.AddListener(this);
}

CFleetRun::~CFleetRun() {
    m_stepTimer.Stop();
    m_summaryTimer.Stop();
    m_retryTimer.Stop();
}

std::size_t CFleetRun::TakeEarlierRun(const std::vector<CRouterResult>& finished) {
    std::unordered_map<std::string, const CRouterResult*> byAddress;
    for (const CRouterResult& result : finished)
        byAddress.emplace(result.m_strAddress, &result);
    std::size_t nTaken = 0;
    for (CSlot& slot : m_slots) {
        const auto earlier = byAddress.find(slot.result.m_strAddress);
        if (earlier == byAddress.end())
            continue;
        slot.result = *earlier->second;
        slot.result.m_eOutcome = ERouterOutcome::AlreadyFinished;
        ++nTaken;
    }
    return nTaken;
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

bool CFleetRun::AcquireRouter(std::size_t nIndex) {
    CSlot& slot = m_slots[nIndex];
    if (!slot.bAnnounced) {
        slot.bAnnounced = true;
        m_console.Line(slot.result.m_strAddress + ": updating (" + std::to_string(nIndex + 1) +
                       " of " + std::to_string(m_slots.size()) + ")");
    }
    slot.pRun = std::make_unique<CRouterRun>(slot.dwAddress, m_settings.router, m_console, *this);
    ++m_nRunning;
    if (slot.pRun->Acquire())
        return true;
    slot.pRun.reset();
    --m_nRunning;
    return false;
}

bool CFleetRun::StartRouters() {
    std::vector<std::size_t> started;
    while (!m_bStopping && m_nRunning < m_nJobsNow &&
           (!m_waiting.empty() || m_nNext < m_slots.size())) {
        const bool bWaiting = !m_waiting.empty();
        const std::size_t nIndex = bWaiting ? m_waiting.front() : m_nNext;
        if (!bWaiting)
            ++m_nNext;
        else
            m_waiting.erase(m_waiting.begin());
        // Finished in the run this one resumes.
        if (m_slots[nIndex].result.m_eOutcome != ERouterOutcome::Pending)
            continue;
        if (AcquireRouter(nIndex)) {
            m_nIdleRetries = 0;
            started.push_back(nIndex);
            continue;
        }
        // Out of descriptors: it waits, first in line, for a router to give some back.
        m_waiting.insert(m_waiting.begin(), nIndex);
        m_nJobsNow = m_nRunning;
        if (m_nRunning == 0) {
            if (++m_nIdleRetries > MAX_IDLE_RETRIES) {
                m_waiting.erase(m_waiting.begin());
                CSlot& slot = m_slots[nIndex];
                slot.result.m_eOutcome = ERouterOutcome::Failed;
                slot.result.m_strReason =
                    "no descriptor could be had for it: " + std::string(std::strerror(errno));
                ++m_nFailures;
                m_console.Line(slot.result.m_strAddress + ": failed: " + slot.result.m_strReason);
                m_nJobsNow = m_settings.nJobs;
                m_stepTimer.Start(NEXT_STEP_MS, TRUE);
            } else {
                m_retryTimer.Start(RETRY_MS, TRUE);
            }
        }
        break;
    }
    if (started.empty())
        return false;
    // On record as started before any of them is contacted: a run killed from now on never
    // leaves a router pending that has heard from us.
    m_run.m_eState = ERunState::Running;
    WriteSummary(false);
    for (const std::size_t nIndex : started)
        if (m_slots[nIndex].pRun)
            m_slots[nIndex].pRun->Begin();
    return true;
}

void CFleetRun::OnRouterEnded(CRouterRun& router) {
    // The moment of its last acknowledgement, when it finished, from which its restart counts.
    for (CSlot& slot : m_slots)
        if (slot.pRun.get() == &router)
            slot.nEndTick = TimerClockNow();
    // The router is in one of its own handlers: it goes, and the next starts, from the loop.
    m_stepTimer.m_nTag = 0;
    m_stepTimer.Start(NEXT_STEP_MS, TRUE);
}

void CFleetRun::OnRestartGone(CRestartWatch& watch) {
    CSlot& slot = m_slots[watch.Tag()];
    const long long nGoneMs = watch.Track().GoneAfterMs();
    slot.result.m_dGoneAfter = static_cast<double>(nGoneMs) / 1000.0;
    m_console.Line(slot.result.m_strAddress + " gone after " +
                   std::string(DurationWords(static_cast<ULONGLONG>(nGoneMs))));
    ScheduleSummary(PHASE_WRITE_GAP_MS);
}

void CFleetRun::OnRestartEnded(CRestartWatch& watch) {
    CSlot& slot = m_slots[watch.Tag()];
    CRouterResult& result = slot.result;
    const std::string window = std::to_string(watch.WindowSeconds()) + " s";
    switch (watch.Verdict()) {
    case ERestartVerdict::Back:
        result.m_dBackAfter = static_cast<double>(watch.Track().BackAfterMs()) / 1000.0;
        m_console.Line(
            result.m_strAddress + " back after " +
            std::string(DurationWords(static_cast<ULONGLONG>(watch.Track().BackAfterMs()))));
        break;
    case ERestartVerdict::Stayed:
        result.m_bStayed = true;
        m_console.Line(result.m_strAddress + " did not seem to restart: it answered throughout " +
                       "the " + window + " (some routers restart only on a power cycle)");
        break;
    case ERestartVerdict::NotBack:
        result.m_eOutcome = ERouterOutcome::NotBack;
        result.m_strReason = watch.Track().NotBackReason(watch.WindowSeconds());
        m_console.Line(result.m_strAddress + ": " + OutcomeName(result.m_eOutcome) + ": " +
                       result.m_strReason);
        break;
    case ERestartVerdict::Watching:
        break;
    }
    // The watch is in one of its own handlers: it goes from the loop.
    m_stepTimer.m_nTag = 0;
    m_stepTimer.Start(NEXT_STEP_MS, TRUE);
}

void CFleetRun::OnRouterProgress(CRouterRun& /*router*/, bool bPhase) {
    ScheduleSummary(bPhase ? PHASE_WRITE_GAP_MS : BYTES_WRITE_GAP_MS);
}

void CFleetRun::OnRouterWriteFailed(CRouterRun& router) {
    NoteWriteError(router.Result().m_strLogError);
    ScheduleSummary(PHASE_WRITE_GAP_MS);
}

void CFleetRun::NoteWriteError(const std::string& strWhy) {
    if (m_run.m_strWriteError.empty())
        m_run.m_strWriteError = strWhy;
    m_console.Line("movaran: " + strWhy);
}

void CFleetRun::ScheduleSummary(ULONGLONG nDelayMs) {
    if (m_pSummary == nullptr || m_bFinished)
        return;
    const ULONGLONG nNow = GetTickCount64();
    const ULONGLONG nDue = std::max(nNow, m_nLastSummaryTick + nDelayMs);
    if (m_nSummaryDueTick != 0 && m_nSummaryDueTick <= nDue)
        return;
    m_nSummaryDueTick = nDue;
    m_summaryTimer.m_nTag = 0;
    m_summaryTimer.Start(static_cast<UINT>(std::max<ULONGLONG>(nDue - nNow, 1)), TRUE);
}

void CFleetRun::OnTimeout(CNotifyTimer* timer, WORD /*tag*/) {
    if (timer == &m_summaryTimer) {
        if (!m_bFinished)
            WriteSummary(false);
        return;
    }
    if (timer == &m_retryTimer)
        m_nJobsNow = m_settings.nJobs;
    Step();
}

void CFleetRun::Step() {
    if (m_bFinished)
        return;
    bool bEnded = false;
    for (std::size_t nIndex = 0; nIndex < m_slots.size(); ++nIndex) {
        CSlot& slot = m_slots[nIndex];
        if (slot.pWatch && slot.pWatch->Ended()) {
            TakeEndedWatch(nIndex);
            bEnded = true;
        }
        if (slot.pRun && slot.pRun->Ended()) {
            TakeEndedRouter(nIndex);
            bEnded = true;
        }
    }
    // What the ended routers held is free again.
    if (bEnded)
        m_nJobsNow = m_settings.nJobs;
    if (m_settings.nMaxFailures > 0 && m_nFailures >= m_settings.nMaxFailures && !m_bStopping) {
        m_bStopping = true;
        for (CSlot& slot : m_slots) {
            if (slot.pRun || slot.result.m_eOutcome != ERouterOutcome::Pending)
                continue;
            slot.result.m_eOutcome = ERouterOutcome::Skipped;
            slot.result.m_strReason = "not started: " + std::to_string(m_nFailures) +
                                      " routers had failed (--max-failures " +
                                      std::to_string(m_settings.nMaxFailures) + ")";
        }
        m_nNext = m_slots.size();
        m_waiting.clear();
    }
    // A router may end at once, as it starts: the loop comes back for it. Starting writes the
    // summary.
    if (!StartRouters() && bEnded)
        WriteSummary(false);
    UpdateTotals();
    if (m_nRunning == 0 && m_nWatching == 0 && m_nNext >= m_slots.size() && m_waiting.empty())
        Finish(m_nFailures == 0 ? EXIT_ALL_FINISHED : EXIT_SOME_FAILED);
}

void CFleetRun::TakeEndedRouter(std::size_t nIndex) {
    CSlot& slot = m_slots[nIndex];
    slot.result = slot.pRun->Result();
    slot.pRun.reset();
    --m_nRunning;
    if (slot.result.m_eOutcome != ERouterOutcome::Finished) {
        ++m_nFailures;
        return;
    }
    if (m_settings.nWaitBackS == 0)
        return;
    slot.pWatch = std::make_unique<CRestartWatch>(slot.dwAddress, m_settings.nWaitBackS,
                                                  m_settings.router.strInterface, m_probeTurns,
                                                  *this, nIndex);
    ++m_nWatching;
    slot.pWatch->Begin(slot.nEndTick);
}

void CFleetRun::TakeEndedWatch(std::size_t nIndex) {
    CSlot& slot = m_slots[nIndex];
    slot.pWatch.reset();
    --m_nWatching;
    if (slot.result.m_eOutcome == ERouterOutcome::NotBack)
        ++m_nFailures;
}

void CFleetRun::OnSignal(int nSignal) {
    if (m_bFinished)
        return;
    m_bStopping = true;
    m_run.m_nSignal = nSignal;
    const std::string strWhy = "the run was interrupted (" + SignalName(nSignal) + ")";
    for (CSlot& slot : m_slots) {
        // The router finished: only the wait for its restart is cut short.
        slot.pWatch.reset();
        if (slot.pRun) {
            slot.pRun->Interrupt(strWhy);
            slot.result = slot.pRun->Result();
            slot.pRun.reset();
        } else if (slot.result.m_eOutcome == ERouterOutcome::Pending) {
            slot.result.m_eOutcome = ERouterOutcome::Skipped;
            slot.result.m_strReason = "not started: " + strWhy;
        }
    }
    m_nNext = m_slots.size();
    m_waiting.clear();
    m_nRunning = 0;
    m_nWatching = 0;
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
    m_nLastSummaryTick = GetTickCount64();
    m_nSummaryDueTick = 0;
    m_summaryTimer.Stop();
    return m_pSummary == nullptr ||
           m_pSummary->Write(SummaryJson(Results(), m_run, GetFirmwareIdentity()), bLast, strWhy);
}

bool CFleetRun::WriteSummary(bool bLast) {
    std::string why;
    if (WriteSummary(bLast, why))
        return true;
    if (m_run.m_strWriteError.empty())
        m_run.m_strWriteError = why;
    // Once: a full disk would say so at every step.
    if (!m_bSummaryToldFailed)
        m_console.Line("movaran: " + why);
    m_bSummaryToldFailed = true;
    return false;
}

void CFleetRun::UpdateTotals() {
    if (m_slots.size() < 2 && m_settings.nWaitBackS == 0)
        return;
    std::size_t nDone = 0;
    for (const CSlot& slot : m_slots)
        nDone += !slot.pRun && !slot.pWatch && slot.result.m_eOutcome != ERouterOutcome::Pending;
    m_console.Totals(TotalsText(nDone, m_slots.size(), m_nFailures, m_nRunning, m_nWatching));
}

void CFleetRun::Finish(int nExitStatus) {
    m_bFinished = true;
    m_stepTimer.Stop();
    m_summaryTimer.Stop();
    m_retryTimer.Stop();
    m_run.m_eState = m_run.m_nSignal != 0 ? ERunState::Interrupted : ERunState::Ended;
    m_run.m_strEnded = UtcNow();
    const std::vector<CRouterResult> results = Results();
    std::string lines;
    for (const CRouterResult& result : results)
        lines += SummaryLine(result) + "\n";
    m_console.ClearLive();
    std::fprintf(stderr, "Summary:\n%s", lines.c_str());
    std::fflush(stderr);
    // A log or a summary that lacks what happened is a failure of the run, though every router
    // was written.
    if (!m_run.m_strWriteError.empty() && nExitStatus == EXIT_ALL_FINISHED)
        nExitStatus = EXIT_SOME_FAILED;
    m_run.m_nExitStatus = nExitStatus;
    if (!WriteSummary(true) && nExitStatus == EXIT_ALL_FINISHED)
        nExitStatus = EXIT_SOME_FAILED;
    PostQuitMessage(nExitStatus);
}
