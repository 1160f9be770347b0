// A pad's read-ahead on a machine with one free core, beside a thread of normal priority that keeps asking the
// toolkit which thread it is (as the toolkit's own thread pools and locks do). The toolkit answers under a
// process-wide spin lock; a read-ahead of real-time priority that waited for that lock on the same core would
// keep its holder off the processor until the system throttles real-time threads, near a second, and the
// pad's ring would run dry. The read-ahead must keep its pace and the pad play without a hole.

#include "PacedPlayers.h"

#include "MessageLoop.h"
#include "TestAudioFiles.h"
#include "audio/streams/StreamTestSupport.h"

#include "audio/formats/ProgramFormats.h"
#include "core/ThreadPriority.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <cstdio>

namespace plexo::test {
namespace {

/** Keeps the calling thread, and every thread it starts meanwhile, on one core; the old set comes back after. */
class OnOneCore
{
public:
    OnOneCore()
    {
        CPU_ZERO(&before);
        pinned = pthread_getaffinity_np(pthread_self(), sizeof(before), &before) == 0;
        if (!pinned)
            return;
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &before))
            ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        pinned = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
    }
    ~OnOneCore()
    {
        if (pinned)
            pthread_setaffinity_np(pthread_self(), sizeof(before), &before);
    }
    bool Pinned() const { return pinned; }

private:
    cpu_set_t before;
    bool pinned = false;
};

/** A thread of normal priority that asks the toolkit, over and over, whether it should stop. */
class AsksWhichThreadItIs : public juce::Thread
{
public:
    AsksWhichThreadItIs() : juce::Thread("Asks which thread it is") { startThread(juce::Thread::Priority::normal); }
    ~AsksWhichThreadItIs() override { stopThread(2000); }
    void run() override
    {
        while (!threadShouldExit())
            for (int i = 0; i < 1000; ++i)
                asked += juce::Thread::currentThreadShouldExit() ? 0 : 1;
    }
    std::atomic<int64_t> asked { 0 };
};

TEST(ReadAheadOnOneCore, APadPlaysWholeBesideAThreadThatKeepsAskingTheToolkitWhichThreadItIs)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    constexpr double seconds = 3.0;
    TempFolder folder;
    const auto file = folder.Get().getChildFile("pad.wav");
    juce::Random random(7);
    ASSERT_TRUE(WriteTestWav(file, rate, 2, static_cast<juce::int64>(0.5 * rate),
                             [&](int, juce::int64) { return 0.1f + 0.4f * random.nextFloat(); }));
    juce::AudioFormatManager formats;
    RegisterProgramFormats(formats);

    OnOneCore core;
    ASSERT_TRUE(core.Pinned());
    auto thread = StartedReadAhead("Pad read-ahead");
    const auto feeds = ThreadPriority::SchedulingOf(reinterpret_cast<pthread_t>(thread->getThreadId()));
    FilePlayer player(*thread, formats, 1); // a pad's player
    player.sampleRate.Set(rate);
    player.bufferSize.Set(static_cast<uint64_t>(block));
    player.loop.Set(true);
    player.path.Set(file.getFullPathName());
    ASSERT_TRUE(RunMessageLoopUntil([&] { return player.GetFileStream().ReadyToStart(block); }));

    AsksWhichThreadItIs asker;
    KeptSound kept(seconds);
    PlayerPacer pacer({ { &player, &kept } }, block, rate, false);
    player.GetFileStream().ClearStepTimes();
    player.Play();
    RunMessageLoopUntil([&] { return kept.count.load() >= kept.samples.size(); },
                        static_cast<int>(seconds * 1000.0) + 20000);
    pacer.Stop();

    const auto& d = player.GetDelivery();
    const auto& times = player.GetFileStream().GetStepTimes();
    std::printf("[ read-ahead on one core ] read-ahead %s, %lld asks beside it: %llu holes in %lld blocks, from "
                "step to step at most %.1f ms\n",
                feeds.Realtime() ? "real-time" : "at normal priority", (long long) asker.asked.load(),
                (unsigned long long) d.holes.load(), (long long) pacer.Blocks(),
                (double) times.longestGapUs.load() / 1000.0);
    EXPECT_GT(asker.asked.load(), 0) << "the asking thread ran";
    EXPECT_EQ(d.holes.load(), 0u) << "blocks the read-ahead did not deliver in time";
    EXPECT_LT(times.longestGapUs.load(), 250000) << "the read-ahead stood still";
    player.Stop();
}

} // namespace
} // namespace plexo::test
