#pragma once
// An update run: the routers in the order given, up to --jobs of them at a time in the one
// event loop, each the moment a place is free; no more started once --max-failures have failed.
// The summary is written anew as each router ends. SIGINT, SIGTERM and SIGHUP end the run
// cleanly: the routers in progress are interrupted, the summary is written, and the exit status
// is 128 plus the signal's number.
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
    int nMaxFailures = 0; // 0: no limit
};

class CFleetRun : public IRouterRunEvents, public ITimerListener, public ISignalListener {
public:
    // pSummary may be null: no JSON summary.
    CFleetRun(const std::vector<DWORD>& addresses, const CFleetSettings& settings,
              CConsole& console, CSummaryFile* pSummary);
    ~CFleetRun();
    CFleetRun(const CFleetRun&) = delete;
    CFleetRun& operator=(const CFleetRun&) = delete;

    // Writes the first summary, in which every router is pending. False, with the reason,
    // when it cannot be written.
    bool WriteFirstSummary(std::string& strWhy);
    // Starts the first routers; the end comes through PostQuitMessage with the exit status.
    void Start();

    void OnRouterEnded(CRouterRun& router) override;
    void OnTimeout(CNotifyTimer* timer, WORD tag) override;
    void OnSignal(int nSignal) override;

private:
    // Drops the routers that ended, starts what may start, and ends the run when all have.
    void Step();
    void StartRouter(std::size_t nIndex);
    std::vector<CRouterResult> Results() const;
    bool WriteSummary(bool bLast);
    bool WriteSummary(bool bLast, std::string& strWhy);
    void UpdateTotals();
    void Finish(int nExitStatus);

    struct CSlot {
        DWORD dwAddress = 0;
        std::unique_ptr<CRouterRun> pRun; // while it runs, and until its end is taken in
        CRouterResult result;             // before it starts, and once it has ended
    };

    const CFleetSettings& m_settings;
    CConsole& m_console;
    CSummaryFile* m_pSummary;
    std::vector<CSlot> m_slots; // one per router, in the order given
    std::size_t m_nNext = 0;    // the next router to start
    int m_nRunning = 0;
    int m_nFailures = 0;
    bool m_bStopping = false; // no more routers start
    bool m_bFinished = false;
    CRunRecord m_run;
    CNotifyTimer m_stepTimer;
};
