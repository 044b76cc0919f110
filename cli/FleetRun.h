#pragma once
// An update run: the routers in the order given, up to --jobs of them at a time in the one
// event loop, each the moment a place is free; no more started once --max-failures have failed.
// A router that finds no descriptor left waits for one that another router gives back.
// The summary always tells the truth as far as a killed run can: it is written before a router
// is contacted, at each router's step (logged in, image accepted, each quarter, its end), and
// at least every second while bytes move. SIGINT, SIGTERM and SIGHUP end the run cleanly: the
// routers in progress are interrupted, the summary is written, and the exit status is 128 plus
// the signal's number. A write of the run's own that fails is told once and ends it with 1.
// With a window to wait in, each router that finished is watched until it is back from its
// restart, holding no place among the --jobs; routers finished in an earlier run that is
// resumed are not started at all.
#include "cli/ProbeTurns.h"
#include "cli/RestartWatch.h"
#include "cli/RouterRun.h"
#include "cli/UpdateSummary.h"
#include "platform/TerminationSignals.h"
#include "timer/NotifyTimer.h"

#include <memory>
#include <string>
#include <vector>

class CConsole;
class CSummaryFile;

struct CFleetSettings {
    CRouterSettings router;
    int nJobs = 1;
    int nMaxFailures = 0;  // 0: no limit
    UINT nWaitBackS = 0;   // the window to wait for each router's restart in; 0: not watched
    int nWatchProbes = 64; // probes of watched routers at once, one descriptor each
};

// How many routers fit in flight at once with the descriptors left under the open-file limit.
// nLimit: the limit, nOpen: the descriptors open now, nPerRouter: what one router holds.
int RoutersThatFit(long long nLimit, int nOpen, int nPerRouter);
// How many probes of watched routers may run at once under the open-file limit: a part of the
// descriptors left, so that the routers in flight keep the most.
int WatchProbesThatFit(long long nLimit, int nOpen);

// The live line of totals: "3 of 10 done, 1 failed, 2 in progress", and the routers watched
// for their restart ("; waiting for 4 routers to restart").
std::string TotalsText(std::size_t nDone, std::size_t nRouters, int nFailed, int nRunning,
                       int nWatching);

class CFleetRun : public IRouterRunEvents,
                  public IRestartWatchEvents,
                  public ITimerListener,
                  public ISignalListener {
public:
    // pSummary may be null: no JSON summary.
    CFleetRun(const std::vector<DWORD>& addresses, const CFleetSettings& settings,
              CConsole& console, CSummaryFile* pSummary);
    ~CFleetRun();
    CFleetRun(const CFleetRun&) = delete;
    CFleetRun& operator=(const CFleetRun&) = delete;

    // The routers of the list that an earlier run finished, by address: they are not started,
    // and keep what that run recorded of them. How many of the list they are.
    std::size_t TakeEarlierRun(const std::vector<CRouterResult>& finished);
    // Writes the first summary, in which every router is pending. False, with the reason,
    // when it cannot be written.
    bool WriteFirstSummary(std::string& strWhy);
    // Starts the first routers; the end comes through PostQuitMessage with the exit status.
    void Start();
    // The run has ended (a signal may end it before it starts).
    bool Finished() const { return m_bFinished; }
    // The signal that ended it, 0 for none.
    int Signal() const { return m_run.m_nSignal; }

    void OnRouterEnded(CRouterRun& router) override;
    void OnRouterProgress(CRouterRun& router, bool bPhase) override;
    void OnRouterWriteFailed(CRouterRun& router) override;
    void OnRestartGone(CRestartWatch& watch) override;
    void OnRestartEnded(CRestartWatch& watch) override;
    void OnTimeout(CNotifyTimer* timer, WORD tag) override;
    void OnSignal(int nSignal) override;

private:
    // Drops the routers that ended, starts what may start, and ends the run when all have.
    void Step();
    // Takes the next routers' descriptors, records them as started, then contacts them; true
    // when any started (and the summary was written).
    bool StartRouters();
    // False when the router found no descriptor and must wait.
    bool AcquireRouter(std::size_t nIndex);
    // The summary is written again within nDelayMs of the last write.
    void ScheduleSummary(ULONGLONG nDelayMs);
    // A write of the run's own failed: told on standard error once for each thing written.
    void NoteWriteError(const std::string& strWhy);
    std::vector<CRouterResult> Results() const;
    bool WriteSummary(bool bLast);
    bool WriteSummary(bool bLast, std::string& strWhy);
    void UpdateTotals();
    void Finish(int nExitStatus);
    // A router that ended: its result taken in, and its watch begun if it finished.
    void TakeEndedRouter(std::size_t nIndex);
    void TakeEndedWatch(std::size_t nIndex);

    struct CSlot {
        DWORD dwAddress = 0;
        bool bAnnounced = false;
        std::unique_ptr<CRouterRun> pRun;      // while it runs, and until its end is taken in
        CRouterResult result;                  // before it starts, and once it has ended
        ULONGLONG nEndTick = 0;                // when it ended, on the timer clock
        std::unique_ptr<CRestartWatch> pWatch; // while it is watched for its restart
    };

    const CFleetSettings& m_settings;
    CConsole& m_console;
    CSummaryFile* m_pSummary;
    // Before the slots: their watches give their turns back as they go.
    CProbeTurns m_probeTurns;
    std::vector<CSlot> m_slots;         // one per router, in the order given
    std::size_t m_nNext = 0;            // the next router to start
    std::vector<std::size_t> m_waiting; // started, then put back for want of a descriptor
    int m_nRunning = 0;
    int m_nWatching = 0;
    // How many may run at once now: --jobs, or fewer while descriptors ran out.
    int m_nJobsNow = 0;
    int m_nIdleRetries = 0; // tries for a descriptor while none of ours ran
    int m_nFailures = 0;
    bool m_bStopping = false; // no more routers start
    bool m_bFinished = false;
    CRunRecord m_run;
    bool m_bSummaryToldFailed = false;
    ULONGLONG m_nLastSummaryTick = 0;
    ULONGLONG m_nSummaryDueTick = 0; // 0: none due
    CNotifyTimer m_stepTimer;
    CNotifyTimer m_summaryTimer;
    CNotifyTimer m_retryTimer; // a router waiting for a descriptor tries again
};
