#include "core/PollTick.h"

#include "HangBound.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using On = plexo::PollTick::On;

TEST(PollTick, EachPollRunsAtItsOwnMultipleOfTheTick)
{
    struct Case
    {
        int everyMs;
        On where;
        int runsInEightTicks;
    };
    const Case cases[] = {
        { 250, On::messageThread, 8 }, { 250, On::tickThread, 8 }, { 500, On::tickThread, 4 },
        { 1000, On::messageThread, 2 }, { 100, On::tickThread, 8 }, // shorter than a tick: every tick
        { 300, On::messageThread, 4 },                               // rounded up to two ticks
        { 0, On::tickThread, 8 },
    };
    plexo::PollTick tick(250); // never started: the test is its tick
    std::vector<int> runs(std::size(cases), 0);
    std::vector<std::unique_ptr<plexo::PollTick::Registration>> polls;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        polls.push_back(tick.Add(cases[i].everyMs, cases[i].where, [&runs, i] { ++runs[i]; }));
    for (int t = 0; t < 8; ++t)
        tick.Tick();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(runs[i], cases[i].runsInEightTicks) << "every " << cases[i].everyMs << " ms";
}

TEST(PollTick, APollRunsFirstAtTheEndOfItsPeriodAndNeverOnceItsRegistrationIsGone)
{
    plexo::PollTick tick(250);
    int runs = 0;
    auto poll = tick.Add(500, On::tickThread, [&] { ++runs; });
    tick.Tick();
    EXPECT_EQ(runs, 0);
    tick.Tick();
    EXPECT_EQ(runs, 1);
    poll.reset();
    for (int t = 0; t < 4; ++t)
        tick.Tick();
    EXPECT_EQ(runs, 1);
}

TEST(PollTick, APollMayRemoveItselfWhileItRuns)
{
    plexo::PollTick tick(250);
    std::unique_ptr<plexo::PollTick::Registration> polls[2];
    int runs[2] = { 0, 0 };
    polls[0] = tick.Add(250, On::tickThread, [&] { ++runs[0]; polls[0].reset(); });
    polls[1] = tick.Add(250, On::messageThread, [&] { ++runs[1]; polls[1].reset(); });
    tick.Tick();
    tick.Tick();
    EXPECT_EQ(runs[0], 1);
    EXPECT_EQ(runs[1], 1);
}

TEST(PollTick, MessageThreadPollsOfTicksOffItRunOnceTheirMessageArrivesAndAreNotQueuedTwice)
{
    plexo::PollTick tick(250);
    int onMessage = 0;
    std::atomic<int> onTick { 0 };
    auto a = tick.Add(250, On::messageThread, [&] {
        EXPECT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
        ++onMessage;
    });
    auto b = tick.Add(250, On::tickThread, [&] { ++onTick; });
    std::thread other([&] {
        for (int t = 0; t < 5; ++t)
            tick.Tick();
    });
    other.join();
    EXPECT_EQ(onTick.load(), 5);
    EXPECT_EQ(onMessage, 0); // posted, not run off the message thread
    plexo::test::RunMessageLoopFor(0);
    EXPECT_EQ(onMessage, 1); // one message for the five ticks it missed
    tick.Tick();
    EXPECT_EQ(onMessage, 2);
}

TEST(PollTick, AStartedTickRunsEachPollOnItsThread)
{
    plexo::PollTick tick(1);
    std::atomic<bool> offMessageThread { false };
    juce::WaitableEvent ranOnTick;
    bool ranOnMessage = false;
    auto a = tick.Add(1, On::tickThread, [&] {
        offMessageThread = !juce::MessageManager::getInstance()->isThisTheMessageThread();
        ranOnTick.signal();
    });
    auto b = tick.Add(1, On::messageThread, [&] {
        ranOnMessage = juce::MessageManager::existsAndIsCurrentThread();
    });
    tick.Start();
    ASSERT_TRUE(ranOnTick.wait(int(std::chrono::milliseconds(plexo::test::hangBound).count())));
    EXPECT_TRUE(offMessageThread.load());
    EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return ranOnMessage; }));
}

TEST(PollTick, ARemovalWaitsForItsOwnPollOnlyAndCallsOutOneThatWaitsForTheWindow)
{
    // Removals are made on the window's thread. A poll on the tick's thread that waited for that thread
    // would wait for ever on its own removal: the removal calls it out (counted; a debug build stops at a
    // jassert). Here the poll's "wait for the window" ends once it has been called out.
    plexo::PollTick tick(250, 1);
    const int calledOutBefore = plexo::PollTick::StuckRemovals();
    std::atomic<bool> started { false }, ended { false };
    auto waiting = tick.Add(250, On::tickThread, [&] {
        started = true;
        EXPECT_TRUE(plexo::test::PollUntil([&] { return plexo::PollTick::StuckRemovals() > calledOutBefore; }));
        ended = true;
    });
    auto other = tick.Add(250, On::tickThread, [] {});
    std::thread ticker([&] { tick.Tick(); });
    ASSERT_TRUE(plexo::test::PollUntil([&] { return started.load(); }));

    other.reset();
    EXPECT_FALSE(ended.load()) << "removing another poll did not wait for this one";
    EXPECT_EQ(plexo::PollTick::StuckRemovals(), calledOutBefore);

    waiting.reset(); // returns once the poll has ended
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(plexo::PollTick::StuckRemovals(), calledOutBefore + 1);
    ticker.join();
}

} // namespace
