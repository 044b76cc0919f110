// What the probes of a router after its update are taken to mean, round by round, the turns the
// watched routers take to probe, and the live line that counts them.
#include "cli/RestartTrack.h"
#include "cli/FleetRun.h"
#include "cli/ProbeTurns.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

namespace {

struct TrackCase {
    const char* name;
    // One word per round, a second apart: the login port's answer (A accepted, R refused, S
    // silent), then the discovery probe's (a answered, s silent, - not sent).
    const char* rounds;
    long long goneMs; // -1: never seen gone
    long long backMs; // -1: not back
    ERestartVerdict verdict;
    std::string reason; // for NotBack, after a window of 8 s
};

std::ostream& operator<<(std::ostream& out, const TrackCase& c) {
    return out << c.name;
}

constexpr ULONGLONG kRoundMs = 1000;
// The login port answers this long after its round began.
constexpr ULONGLONG kLoginLagMs = 5;

const TrackCase kTracks[] = {
    {"RestartsAndComesBack", "Aa Aa Rs Rs Rs R- A-", 2000, 6005, ERestartVerdict::Back, ""},
    {"AnswersThroughout", "Aa Aa Aa Aa Aa", -1, -1, ERestartVerdict::Stayed, ""},
    {"NeverComesBack", "Aa Rs Rs Rs R- R-", 1000, -1, ERestartVerdict::NotBack,
     "did not come back within 8 s after its restart"},
    {"LoginPortStopsWhileTheAddressAnswers", "Aa Ra Ra Ra Ra", 1000, -1, ERestartVerdict::NotBack,
     "never went away and stopped answering its login port (watched for 8 s)"},
    {"AddressStopsAnsweringWhileTheLoginPortAccepts", "Aa As As As A- A-", 1000, -1,
     ERestartVerdict::NotBack,
     "stopped answering the discovery probe while its login port kept accepting: no restart "
     "seen within 8 s"},
    // A router silent on every port, as one that restarts on a real network is: no answer at
    // all, not even a refusal, so the discovery probe is spared. It is gone from the first
    // silent round on, and its address counts as gone too.
    {"SilentEverywhereThenBack", "Aa S- S- S- S- A-", 1000, 5005, ERestartVerdict::Back, ""},
    // Lost datagrams and SYNs: two in a row are no restart, and an answer between starts over.
    {"LostProbeAnswersAreNoRestart", "Aa As As Aa As As Aa", -1, -1, ERestartVerdict::Stayed, ""},
    {"LostConnectionsAreNoRestart", "S- S- Aa S- S- Aa", -1, -1, ERestartVerdict::Stayed, ""},
    // A refusal is an answer: no need to wait for more.
    {"ARefusedConnectionCountsAtOnce", "Aa Ra Aa", 1000, 2005, ERestartVerdict::Back, ""},
    {"GoneBeforeTheFirstRound", "Rs Rs Rs R- A-", 0, 4005, ERestartVerdict::Back, ""},
};

class RestartTrack : public testing::TestWithParam<TrackCase> {};

TEST_P(RestartTrack, TakesTheRoundsAsARestartOnlyWhenTheyShowOne) {
    const TrackCase& c = GetParam();
    CRestartTrack track;
    std::istringstream rounds(c.rounds);
    ULONGLONG at = 0;
    for (std::string round; rounds >> round; at += kRoundMs) {
        SCOPED_TRACE("round at " + std::to_string(at) + " ms: " + round);
        ASSERT_EQ(round.size(), 2u);
        const ELoginProbe login = round[0] == 'A'   ? ELoginProbe::Accepted
                                  : round[0] == 'R' ? ELoginProbe::Refused
                                                    : ELoginProbe::Silent;
        // The watch sends the discovery probe exactly when the track wants it.
        EXPECT_EQ(track.WantsDiscovery(login), round[1] != '-');
        const EDiscoveryProbe discovery = round[1] == 'a'   ? EDiscoveryProbe::Answered
                                          : round[1] == 's' ? EDiscoveryProbe::Silent
                                                            : EDiscoveryProbe::NotSent;
        track.TakeRound(at, login, at + kLoginLagMs, discovery);
    }
    EXPECT_EQ(track.GoneAfterMs(), c.goneMs);
    EXPECT_EQ(track.BackAfterMs(), c.backMs);
    EXPECT_EQ(track.Verdict(), c.verdict);
    if (c.verdict == ERestartVerdict::NotBack) {
        EXPECT_EQ(track.NotBackReason(8), c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, RestartTrack, testing::ValuesIn(kTracks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RestartTrack, NothingAfterTheRouterIsBackChangesIt) {
    CRestartTrack track;
    track.TakeRound(0, ELoginProbe::Refused, 5, EDiscoveryProbe::Silent);
    track.TakeRound(1000, ELoginProbe::Accepted, 1005, EDiscoveryProbe::Answered);
    ASSERT_TRUE(track.IsBack());
    track.TakeRound(2000, ELoginProbe::Refused, 2005, EDiscoveryProbe::Silent);
    EXPECT_EQ(track.BackAfterMs(), 1005);
    EXPECT_EQ(track.Verdict(), ERestartVerdict::Back);
    EXPECT_FALSE(track.WantsDiscovery(ELoginProbe::Accepted));
}

struct TotalsCase {
    std::size_t done;
    std::size_t routers;
    int failed;
    int running;
    int watching;
    std::string text;
};

TEST(FleetTotals, CountTheRoutersWatchedForTheirRestart) {
    const TotalsCase cases[] = {
        {3, 10, 1, 2, 0, "3 of 10 done, 1 failed, 2 in progress"},
        {3, 10, 1, 2, 4, "3 of 10 done, 1 failed, 2 in progress; waiting for 4 routers to restart"},
        {9, 10, 0, 0, 1, "9 of 10 done, 0 failed, 0 in progress; waiting for 1 router to restart"},
        {0, 1, 0, 0, 1, "waiting for 1 router to restart"},
        {1, 1, 0, 0, 0, ""},
    };
    for (const TotalsCase& c : cases)
        EXPECT_EQ(TotalsText(c.done, c.routers, c.failed, c.running, c.watching), c.text);
}

// Takes the turn and records the order the turns came in.
class TurnTaker final : public IProbeTurnTaker {
public:
    TurnTaker(int nName, std::vector<int>& order) : m_nName(nName), m_order(order) {}
    void OnProbeTurn() override { m_order.push_back(m_nName); }

private:
    int m_nName;
    std::vector<int>& m_order;
};

TEST(ProbeTurns, GoInTheOrderAskedNoMoreAtOnceThanThereAre) {
    std::vector<int> order;
    std::vector<std::unique_ptr<TurnTaker>> takers;
    for (int i = 0; i < 5; ++i)
        takers.push_back(std::make_unique<TurnTaker>(i, order));
    CProbeTurns turns(2);
    for (auto& taker : takers)
        turns.Ask(*taker);
    // From the event loop, never from inside Ask.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 5000));
    EXPECT_EQ(turns.Held(), 2);
    // Taker 2 goes before its turn; taker 0 gives its turn back: taker 3 has it next.
    turns.Forget(*takers[2]);
    turns.GiveBack(*takers[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 5000));
    // A turn given back by one that holds none changes nothing.
    turns.GiveBack(*takers[0]);
    turns.Forget(*takers[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 5000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(turns.Held(), 2);
}

} // namespace
