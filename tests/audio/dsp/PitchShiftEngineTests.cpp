#include "audio/dsp/PitchShiftEngine.h"
#include "audio/dsp/WarmUps.h"

#include "AllocationCounter.h"
#include "VoiceTestSignals.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

namespace {

using plexo::test::PitchByAutocorrelation;

// Runs a 220 Hz sine through an engine at the given pitch in 64-sample blocks; returns the output.
std::vector<float> Shift(PitchShiftEngine& engine, float semitones, int total)
{
    engine.SetPendingPitch(semitones);
    engine.ApplyPendingPitch();
    const auto in = plexo::test::Sine(220.0, 48000.0, total);
    std::vector<float> out(static_cast<size_t>(total));
    for (int i = 0; i + 64 <= total; i += 64)
        engine.Process(in.data() + i, out.data() + i, 64);
    return out;
}

TEST(VoiceChangers, EngineShiftsByAnOctave)
{
    struct Case { float semitones; double hz; };
    for (const Case c : { Case { 12.0f, 440.0 }, Case { -12.0f, 110.0 }, Case { 0.0f, 220.0 } })
    {
        PitchShiftEngine engine;
        const auto out = Shift(engine, c.semitones, 48000);
        const double hz = PitchByAutocorrelation(out.data() + 24000, 8192, 48000.0);
        EXPECT_NEAR(hz, c.hz, c.hz * 0.02) << c.semitones;
        EXPECT_LE(engine.RecoveryCount(), 1); // at most the very first block
    }
}

TEST(VoiceRealtime, WarmedEngineAllocatesNothing)
{
    PitchShiftEngine engine;
    engine.Warm(64);
    const auto in = plexo::test::Sine(220.0, 48000.0, 64);
    std::vector<float> out(64);
    std::size_t audioThreadAllocations = 0;
    for (int b = 0; b < 10000; ++b)
    {
        // The pitch change itself is the control side's work, off the audio thread.
        engine.SetPendingPitch(-12.0f + static_cast<float>(b % 241) * 0.1f);
        engine.ApplyPendingPitch();
        plexo::test::AllocationCounter counter;
        engine.Process(in.data(), out.data(), 64);
        if (b % 997 == 0)
            engine.Reprime();
        audioThreadAllocations += counter.Count();
    }
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_EQ(audioThreadAllocations, 0u);
    }
}

TEST(VoiceRealtime, AnEngineWarmedOnAQueueIsSilentUntilThenAndAfterwardsShiftsAsOneWarmedAtOnce)
{
    plexo::WarmUps warmUps;
    // The queue's thread waits at a gate, so nothing queued after it can have run before the gate opens.
    std::promise<void> gate;
    int gateOwner = 0;
    warmUps.Post(&gateOwner, [opened = gate.get_future().share()] { opened.wait(); });

    PitchShiftEngine atOnce;
    atOnce.SetPendingPitch(5.0f);
    atOnce.Warm(64);

    PitchShiftEngine queued(&warmUps);
    auto dropped = std::make_unique<PitchShiftEngine>(&warmUps);
    queued.WarmFor(64);
    dropped->WarmFor(64);

    // Held: silent blocks that allocate nothing; a pitch change and a re-prime wait for the warm-up.
    const auto in = plexo::test::Sine(220.0, 48000.0, 64);
    std::vector<float> out(64, 1.0f);
    std::size_t allocations = 0;
    {
        plexo::test::AllocationCounter counter;
        queued.Process(in.data(), out.data(), 64);
        queued.Reprime();
        allocations = counter.Count();
    }
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_EQ(allocations, 0u);
    }
    queued.SetPendingPitch(5.0f);
    queued.ApplyPendingPitch();
    dropped.reset(); // an engine that goes first takes its warm-up back

    gate.set_value();
    warmUps.Flush();
    EXPECT_EQ(Shift(queued, 5.0f, 24000), Shift(atOnce, 5.0f, 24000)); // bit for bit
    EXPECT_EQ(queued.RecoveryCount(), atOnce.RecoveryCount());
}

} // namespace
