/*
 * Grants at most a fixed number of turns (at least one) to takers, in the order they asked.
 */
#include "cli/ProbeTurns.h"

#include <algorithm>

CProbeTurns::CProbeTurns(int nTurns) : m_nTurns(std::max(nTurns, 1)) {
    m_giveTimer.AddListener(this);
}

CProbeTurns::~CProbeTurns() {
    m_giveTimer.Stop();
}

void CProbeTurns::Ask(IProbeTurnTaker& taker) {
    m_waiting.push_back(&taker);
    GiveSoon();
}

void CProbeTurns::GiveBack(IProbeTurnTaker& taker) {
    const auto held = std::find(m_holding.begin(), m_holding.end(), &taker);
    if (held == m_holding.end())
        return;
    m_holding.erase(held);
    GiveSoon();
}

void CProbeTurns::Forget(IProbeTurnTaker& taker) {
    // Drops a taker that is still waiting, and also frees any turn it holds.
    std::erase(m_waiting, &taker);
    GiveBack(taker);
}

void CProbeTurns::GiveSoon() {
    // A pending one-shot timer stands for a grant already scheduled. Grants come from the timer,
    // never inside Ask or GiveBack.
    if (m_waiting.empty() || Held() >= m_nTurns || m_giveTimer.m_nTimerId != 0)
        return;
    m_giveTimer.m_nTag = 0;
    m_giveTimer.Start(1, TRUE);
}

void CProbeTurns::OnTimeout(CNotifyTimer* /*timer*/, WORD /*tag*/) {
    while (!m_waiting.empty() && Held() < m_nTurns) {
        IProbeTurnTaker* taker = m_waiting.front();
        m_waiting.pop_front();
        m_holding.push_back(taker);
        // It may give the turn back, or go, from in here.
        taker->OnProbeTurn();
    }
}
