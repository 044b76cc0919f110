// The listener list: order, duplicates, the tag, and listeners that change things under the walk.
#include "EventLoop.h"
#include "RecordingListener.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Log = std::vector<std::string>;

// Listeners write their names into the shared log when they are called.
class NotifyTimer : public testing::Test {
protected:
    Log log;
    CNotifyTimer timer;
};

TEST_F(NotifyTimer, ListenerAddedTwiceIsCalledOncePerExpiry) {
    CRecordingListener listener;
    timer.AddListener(&listener);
    timer.AddListener(&listener);

    ASSERT_EQ(timer.Start(15, TRUE), TRUE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return listener.GetCount() > 0; }));
    RunEventLoopFor(60);
    EXPECT_EQ(listener.GetCount(), 1);
}

TEST_F(NotifyTimer, LatestListenerFirstAndAllGetTheTagOfTheExpiry) {
    CRecordingListener a("A", &log);
    CRecordingListener b("B", &log);
    // B, called first, changes the tag: A still gets this expiry's tag, the next expiry the new.
    b.m_onTimeout = [](CNotifyTimer* t, WORD) { t->m_nTag = 9; };
    timer.AddListener(&a);
    timer.AddListener(&b);
    timer.m_nTag = 7;

    ASSERT_EQ(timer.Start(15, FALSE), TRUE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return a.GetCount() >= 2; }));
    timer.Stop();

    EXPECT_EQ(log[0], "B");
    EXPECT_EQ(log[1], "A");
    EXPECT_EQ(a.m_tags[0], 7);
    EXPECT_EQ(b.m_tags[0], 7);
    EXPECT_EQ(a.m_tags[1], 9);
}

TEST_F(NotifyTimer, WithoutListenersAnExpiryOnlyStopsTheOneShot) {
    ASSERT_EQ(timer.Start(15, TRUE), TRUE);
    EXPECT_TRUE(RunEventLoopUntil([&] { return timer.m_nTimerId == 0; }));
    EXPECT_EQ(timer.GetElapse(), 0);
}

TEST_F(NotifyTimer, ListenerAddedDuringAnExpiryIsCalledFromTheNextOne) {
    CRecordingListener a("A", &log);
    CRecordingListener late("late", &log);
    a.m_onTimeout = [&](CNotifyTimer* t, WORD) { t->AddListener(&late); };
    timer.AddListener(&a);

    ASSERT_EQ(timer.Start(15, FALSE), TRUE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return a.GetCount() >= 2; }));
    timer.Stop();
    EXPECT_EQ(log[0], "A");
    EXPECT_EQ(log[1], "late");
    EXPECT_EQ(log[2], "A");
}

// An owner whose timer's listener may destroy it, as closing a window destroys its sockets.
struct Owner {
    CNotifyTimer m_timer;
};

TEST_F(NotifyTimer, ListenerThatDestroysTheTimerEndsTheWalk) {
    auto owner = std::make_unique<Owner>();
    CRecordingListener first("first", &log);
    CRecordingListener destroyer("destroyer", &log);
    destroyer.m_onTimeout = [&](CNotifyTimer*, WORD) { owner.reset(); };
    owner->m_timer.AddListener(&first);
    owner->m_timer.AddListener(&destroyer);

    ASSERT_EQ(owner->m_timer.Start(15, FALSE), TRUE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return owner == nullptr; }));
    RunEventLoopFor(60);
    EXPECT_EQ(log, Log{"destroyer"});
}

TEST_F(NotifyTimer, TimerDestroyedInANestedLoopEndsTheOuterWalkToo) {
    auto owner = std::make_unique<Owner>();
    CRecordingListener first("first", &log);
    CRecordingListener nester("nester", &log);
    // The first expiry arms the one-shot again and runs a nested loop, as a modal prompt does;
    // the second expiry, inside that loop, destroys the timer.
    nester.m_onTimeout = [&](CNotifyTimer* timer, WORD) {
        if (nester.GetCount() == 1) {
            timer->Start(-1, TRUE);
            RunEventLoopUntil([&] { return owner == nullptr; });
        } else {
            owner.reset();
        }
    };
    owner->m_timer.AddListener(&first);
    owner->m_timer.AddListener(&nester);

    ASSERT_EQ(owner->m_timer.Start(15, TRUE), TRUE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return owner == nullptr; }));
    RunEventLoopFor(60);
    EXPECT_EQ(log, (Log{"nester", "nester"}));
}

} // namespace
