#pragma once
// Turns to probe, shared by the routers watched for their restart: each probe holds one
// descriptor for up to a few seconds, so that however many routers are watched, no more than
// the descriptors set aside for it are in use at once. Turns go in the order they were asked
// for, each from the event loop, never from inside the call that asked or gave one back.
#include "timer/NotifyTimer.h"

#include <deque>

class IProbeTurnTaker {
public:
    // The turn is the taker's until it gives it back.
    virtual void OnProbeTurn() = 0;

protected:
    ~IProbeTurnTaker() = default;
};

class CProbeTurns : public ITimerListener {
public:
    explicit CProbeTurns(int nTurns);
    ~CProbeTurns();
    CProbeTurns(const CProbeTurns&) = delete;
    CProbeTurns& operator=(const CProbeTurns&) = delete;

    void Ask(IProbeTurnTaker& taker);
    // The taker is done with its turn.
    void GiveBack(IProbeTurnTaker& taker);
    // The taker goes: out of the line, and its turn, if it held one, given back.
    void Forget(IProbeTurnTaker& taker);
    int Held() const { return static_cast<int>(m_holding.size()); }

    void OnTimeout(CNotifyTimer* timer, WORD tag) override;

private:
    void GiveSoon();

    const int m_nTurns;
    std::deque<IProbeTurnTaker*> m_waiting;
    std::deque<IProbeTurnTaker*> m_holding;
    CNotifyTimer m_giveTimer;
};
