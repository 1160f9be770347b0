#include "devices/models/DevicePollTimer.h"

#include "HangBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

/** A timer that notes the thread of its polls and can stop itself from inside one. */
class NotingTimer final : public plexo::DevicePollTimer
{
public:
    ~NotingTimer() override { stopTimer(); }

    std::thread::id PollThread()
    {
        std::lock_guard<std::mutex> hold(lock);
        return thread;
    }
    int Polls() const { return polls.load(); }
    bool WaitForPolls(int count)
    {
        return plexo::test::PollUntil([&] { return polls.load() >= count; });
    }

    std::atomic<bool> stopInsidePoll { false };
    std::atomic<bool> holdPoll { false }; // a poll waits inside until this is cleared
    std::atomic<bool> inPoll { false };

private:
    void OnPollTimer() override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            thread = std::this_thread::get_id();
        }
        ++polls;
        inPoll = true;
        while (holdPoll.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        inPoll = false;
        if (stopInsidePoll.exchange(false))
            stopTimer();
    }

    std::mutex lock;
    std::thread::id thread;
    std::atomic<int> polls { 0 };
};

} // namespace

// A device that comes and goes costs no thread start or end: the thread a stopped timer let go of serves the
// next timer, while timers that run together each keep a thread of their own.
TEST(DevicePollThreads, AStoppedTimersThreadServesTheNextAndRunningTimersNeverShareOne)
{
    NotingTimer first, second, third;
    first.startTimer(1);
    ASSERT_TRUE(first.WaitForPolls(1));
    const auto firstThread = first.PollThread();
    const std::size_t waitingBefore = plexo::DevicePollTimer::WaitingThreads();
    if (waitingBefore >= plexo::DevicePollTimer::kKeptThreads)
        GTEST_SKIP() << "as many threads as are kept wait already (earlier tests in this process)";
    first.stopTimer();
    ASSERT_TRUE(plexo::test::PollUntil([&] { return plexo::DevicePollTimer::WaitingThreads() > waitingBefore; }));

    second.startTimer(1);
    ASSERT_TRUE(second.WaitForPolls(1));
    EXPECT_EQ(second.PollThread(), firstThread);

    third.startTimer(1);
    ASSERT_TRUE(third.WaitForPolls(1));
    EXPECT_NE(third.PollThread(), second.PollThread());
    const int secondPolls = second.Polls();
    EXPECT_TRUE(second.WaitForPolls(secondPolls + 2)); // both go on polling
    const int thirdPolls = third.Polls();
    EXPECT_TRUE(third.WaitForPolls(thirdPolls + 2));
}

// Stops made in every order a device object makes them: from inside its own poll (then started again from
// outside), right after a start before its thread has begun, and twice.
TEST(DevicePollThreads, StopsFromEveryPlaceEndThePollsAndAStartResumesThem)
{
    NotingTimer timer;
    timer.stopInsidePoll = true;
    timer.startTimer(1);
    ASSERT_TRUE(plexo::test::PollUntil([&] { return !timer.isTimerRunning(); }));
    const int afterSelfStop = timer.Polls();
    timer.startTimer(1);
    EXPECT_TRUE(timer.WaitForPolls(afterSelfStop + 2));

    for (int i = 0; i < 50; ++i)
    {
        timer.startTimer(1);
        timer.stopTimer();
    }
    timer.stopTimer();
    const int stopped = timer.Polls();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(timer.Polls(), stopped); // a stop that returned lets no poll through afterwards
    EXPECT_FALSE(timer.isTimerRunning());
}

// A stop waiting on one thread for the poll under way while another thread starts the timer again: the stop
// returns once that poll is over, whichever came first, and the timer then either polls or is stopped.
TEST(DevicePollThreads, AStartOnAnotherThreadNeverLeavesAStopWaiting)
{
    NotingTimer timer;
    timer.holdPoll = true;
    timer.startTimer(1);
    ASSERT_TRUE(plexo::test::PollUntil([&] { return timer.inPoll.load(); }));
    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        timer.stopTimer();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // usually inside its wait by now; either way holds
    timer.startTimer(1);
    timer.holdPoll = false;
    EXPECT_TRUE(plexo::test::PollUntil([&] { return stopped.load(); }));
    if (!stopped)
        timer.stopTimer(); // lets the stuck stop go, so the test ends
    stopper.join();
    if (timer.isTimerRunning())
    {
        const int polls = timer.Polls();
        EXPECT_TRUE(timer.WaitForPolls(polls + 1));
    }
}

namespace {

/** How many threads the process has now. */
std::size_t ProcessThreads()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

} // namespace

// The program's exit ends and joins every poll thread that serves no timer, so none is left behind unjoined: the
// idle threads are gone from the process, a timer still running keeps its polls, and a later start is served
// by a new thread.
TEST(DevicePollThreads, EndingTheIdleThreadsJoinsThoseServingNoTimerAndSparesARunningOne)
{
    NotingTimer running, stopped;
    running.startTimer(1);
    stopped.startTimer(1);
    ASSERT_TRUE(running.WaitForPolls(1));
    ASSERT_TRUE(stopped.WaitForPolls(1));
    stopped.stopTimer();
    ASSERT_TRUE(plexo::test::PollUntil([] { return plexo::DevicePollTimer::WaitingThreads() > 0; }));
    const std::size_t idle = plexo::DevicePollTimer::WaitingThreads();
    const std::size_t before = ProcessThreads();

    plexo::DevicePollTimer::EndIdleThreads();
    EXPECT_EQ(plexo::DevicePollTimer::WaitingThreads(), 0u);
    EXPECT_TRUE(plexo::test::PollUntil([&] { return ProcessThreads() <= before - idle; }))
        << ProcessThreads() << " threads, " << before << " before " << idle << " idle ones ended";

    const int polls = running.Polls();
    EXPECT_TRUE(running.WaitForPolls(polls + 2)) << "the running timer keeps its thread";
    const int stoppedPolls = stopped.Polls();
    stopped.startTimer(1);
    EXPECT_TRUE(stopped.WaitForPolls(stoppedPolls + 1));
    EXPECT_NE(stopped.PollThread(), running.PollThread());
}
