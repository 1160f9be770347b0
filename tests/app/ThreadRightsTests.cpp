// The threads the engine plays on, as root and as a user without real-time rights (a child of this test
// program that has dropped them): the software block clock ticks at its period either way, and the thread
// that mixes outranks every read-ahead that feeds it, on a card's callback thread and on the software clock;
// without rights all of them run at normal priority and the pads still play whole.

#include "RealTimePadsSupport.h"
#include "WithoutRights.h"

#include "core/ThreadPriority.h"

#include <cstdio>
#include <vector>

namespace plexo::test {
namespace {

using plexo::ThreadPriority::Scheduling;

/** Runs the calling test in a child without rights too, and holds what it found; the caller then runs it here.
    A child that mixes says once that it runs without real-time priority; one that only feeds says nothing. */
void AlsoWithoutRights(int notices = 1)
{
    const auto child = RunThisTestWithoutRights();
    std::fputs(child.output.toRawUTF8(), stdout);
    EXPECT_TRUE(child.Passed()) << child.output << child.errors;
    EXPECT_EQ(CountOf(child.errors, ThreadPriority::withoutRealtimeNotice), notices) << child.errors;
}

const char* Rights() { return IsChildWithoutRights() ? "without rights" : "as root"; }

juce::String Describe(const Scheduling& s)
{
    return s.Realtime() ? "real-time " + juce::String(s.priority) : juce::String("normal");
}

TEST(RunsWithoutRealTimeRights, TheSoftwareClockTicksAtItsPeriod)
{
    if (!IsChildWithoutRights())
        AlsoWithoutRights();
    const double rate = 48000.0;
    const int block = 64;
    std::atomic<int64_t> blocks { 0 };
    std::atomic<int> policy { -1 };
    auto clock = MakeSoftwareBlockClock();
    const auto started = std::chrono::steady_clock::now();
    clock->Start([&](int n) {
        if (policy.load() < 0)
            policy = ThreadPriority::SchedulingOf(pthread_self()).policy;
        blocks += n;
        return false; // sounding: a block each period, no quiet bursts
    }, rate, block);
    // As many periods as a few seconds hold; the count decides, whatever the machine's pace.
    const int64_t periods = 3000;
    ASSERT_TRUE(PollUntil([&] { return blocks.load() >= periods; }, std::chrono::milliseconds(5)))
        << "the clock gave " << blocks.load() << " ticks";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    clock->Stop();
    const double expected = seconds * rate / block;
    std::printf("[ software clock %s ] %lld blocks in %.3f s, %.1f%% of its periods, %s\n", Rights(),
                (long long) blocks.load(), seconds, 100.0 * (double) blocks.load() / expected,
                policy.load() == SCHED_OTHER ? "normal priority" : "real-time priority");
    // The clock never runs ahead of its periods; it comes short only by a stall it gave up catching up with.
    EXPECT_LE((double) blocks.load(), expected + 1.0);
    EXPECT_GE((double) blocks.load(), 0.95 * expected);
    if (IsChildWithoutRights())
    {
        EXPECT_EQ(policy.load(), SCHED_OTHER);
    }
    else
    {
        EXPECT_NE(policy.load(), SCHED_OTHER) << "root runs the clock at real-time priority";
    }
}

TEST(MixOutranksItsFeeders, AReadAheadStepsAtItsRoleFromItsFirstStep)
{
    if (!IsChildWithoutRights())
        AlsoWithoutRights(0);
    // A stream's step already waiting when the thread starts: the first thing the thread runs.
    struct FirstStep : juce::TimeSliceClient
    {
        juce::WaitableEvent done;
        Scheduling seen;
        int useTimeSlice() override
        {
            seen = ThreadPriority::SchedulingOf(pthread_self());
            done.signal();
            return -1;
        }
    } step;
    juce::TimeSliceThread thread("read-ahead test");
    thread.addTimeSliceClient(&step);
    FileInputAudioStream::StartReadAheadThread(thread);
    ASSERT_TRUE(step.done.wait(10000));
    const int level = ThreadPriority::LevelFor(ThreadPriority::Role::Feed);
    std::printf("[ read-ahead %s ] first step at %s\n", Rights(), Describe(step.seen).toRawUTF8());
    EXPECT_EQ(step.seen.Realtime() ? step.seen.priority : 0, level);
    EXPECT_EQ(level > 0, !IsChildWithoutRights());
    thread.stopThread(2000);
}

/** Forwards to the engine's callback and keeps the scheduling of the thread that mixes, as it stands after a
    block. */
class MixingThread : public juce::AudioIODeviceCallback
{
public:
    explicit MixingThread(TaloPlexoEngine& e) : engine(e) {}

    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        engine.audioCallback->audioDeviceIOCallbackWithContext(in, numIn, out, numOut, n, context);
        const auto s = ThreadPriority::SchedulingOf(pthread_self());
        policy = s.policy;
        priority = s.priority;
        ++blocks;
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* d) override { engine.audioCallback->audioDeviceAboutToStart(d); }
    void audioDeviceStopped() override { engine.audioCallback->audioDeviceStopped(); }

    Scheduling Now() const { return { policy.load(), priority.load() }; }

    TaloPlexoEngine& engine;
    std::atomic<int> policy { -1 }, priority { 0 };
    std::atomic<int64_t> blocks { 0 };
};

TEST(MixOutranksItsFeeders, OnACardsThreadAndTheSoftwareClockWithAndWithoutRights)
{
    if (!IsChildWithoutRights())
        AlsoWithoutRights();
    EngineRig rig;
    auto* device = BuildWithSoundsChannel(rig, ApplicationSettings::ultraLow);
    ASSERT_NE(device, nullptr);
    auto& engine = *rig.engine;
    const int block = device->getCurrentBufferSizeSamples();
    TempFolder files;
    LoadedPads loaded(engine, files.Get());
    ASSERT_TRUE(WaitForPadsPrimed(engine, block));
    MixingThread mixing(engine);
    engine.deviceManager.removeAudioCallback(engine.audioCallback.get());
    engine.deviceManager.addAudioCallback(&mixing);

    std::vector<std::pair<juce::String, juce::Thread*>> feeders {
        { "the censor sound's read-ahead", &engine.mixerPads->thread },
        { "the player's read-ahead", engine.playerThread.get() },
    };
    for (int i = 0; i < SoundPads::numPlayers; ++i)
        feeders.emplace_back("pad " + juce::String(i) + "'s read-ahead", &engine.soundPads->ThreadOf(i));
    for (const bool software : { false, true })
    {
        SCOPED_TRACE(software ? "software clock" : "card's thread");
        ASSERT_TRUE(WaitForPadsPrimed(engine, block));
        BlockPacer pacer(*device, software);
        std::vector<int> pads;
        for (int k = 0; k < 8; ++k)
            pads.push_back(k * 8 + (software ? 1 : 0));
        for (int p : pads)
            engine.soundPads->GetPlayer(p).ClearDeliveryCounts();
        for (int p : pads)
            engine.kadraPads->GetPad(p).active.Set(true);
        const int64_t from = mixing.blocks.load();
        ASSERT_TRUE(RunMessageLoopUntil([&] { return mixing.blocks.load() > from + 50; }));
        const auto mix = mixing.Now();
        std::printf("[ priorities %s, %s ] the mixing thread: %s", Rights(), software ? "software clock" : "card's thread",
                    Describe(mix).toRawUTF8());
        for (const auto& [name, thread] : feeders)
        {
            ASSERT_NE(thread, nullptr);
            ASSERT_TRUE(thread->isThreadRunning()) << name;
            const auto feed = ThreadPriority::SchedulingOf(reinterpret_cast<pthread_t>(thread->getThreadId()));
            if (feeders.front().second == thread || name.startsWith("the player") || name == "pad 0's read-ahead")
                std::printf("; %s: %s", name.toRawUTF8(), Describe(feed).toRawUTF8());
            EXPECT_TRUE(mix.AtLeast(feed)) << name << " (" << Describe(feed) << ") outranks the mix (" << Describe(mix) << ")";
            if (IsChildWithoutRights())
            {
                EXPECT_FALSE(feed.Realtime()) << name;
            }
        }
        std::printf("\n");
        if (IsChildWithoutRights())
        {
            EXPECT_FALSE(mix.Realtime());
        }
        else
        {
            EXPECT_TRUE(mix.Realtime()) << "root mixes at real-time priority";
        }

        // At those priorities the sounds still reach the mix whole.
        EXPECT_TRUE(RunMessageLoopUntil([&] {
            for (int p : pads)
                if (engine.kadraPads->GetPad(p).active.Get())
                    return false;
            return true;
        }));
        for (int p : pads)
        {
            const auto& player = engine.soundPads->GetPlayer(p);
            EXPECT_EQ(player.GetDelivery().holes.load(), 0u) << "pad " << p;
            EXPECT_GE(player.GetDelivery().rendered.load(), player.GetLength()) << "pad " << p;
        }
    }
    engine.deviceManager.removeAudioCallback(&mixing);
}

} // namespace
} // namespace plexo::test
