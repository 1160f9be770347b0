// The processors and controls run blocks on this thread (the audio thread) while another thread changes
// their settings: nothing allocates here after warm-up, and the sanitizers stay silent.

#include "audio/dsp/ChannelLevelControl.h"
#include "audio/dsp/EqBase.h"
#include "audio/dsp/GateStereoDspProcess.h"
#include "audio/dsp/InPlaceMuteControl.h"
#include "audio/dsp/Limiter.h"
#include "audio/dsp/MuteControl.h"
#include "audio/dsp/SourceSelectControl.h"
#include "audio/dsp/StereoDucker.h"
#include "audio/dsp/StereoLevelControl.h"
#include "audio/dsp/SummingMuteControl.h"
#include "AllocationCounter.h"
#include "DspTestUtils.h"

#include <cmath>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct Console
{
    // Declared ahead of the controls built from it, as gateInfo and duckerInfo are ahead of their
    // processors: members are initialised in the order they stand and destroyed in reverse.
    Property<double> rate { 48000.0 };
    NoiseGateInfo gateInfo, duckerInfo;
    StereoEq eq;
    StereoLowpass lowpass;
    GateStereoDspProcess gate { gateInfo };
    StereoDucker ducker { duckerInfo };
    Limiter limiter;
    ChannelLevelControl level { rate, 0.02 };
    MuteControl mute { rate };
    SummingMuteControl summing { rate };
    InPlaceMuteControl inPlace { rate };
    StereoLevelControl stereoLevel { rate };
    SourceSelectControl selector { rate, 0.02 };

    juce::AudioBuffer<float> a { 2, 128 }, b { 2, 128 }, mix { 2, 128 };
    juce::MidiBuffer midi;

    Console()
    {
        for (FxBase* fx : { static_cast<FxBase*>(&eq), static_cast<FxBase*>(&lowpass), static_cast<FxBase*>(&gate),
                            static_cast<FxBase*>(&ducker) })
            fx->prepareToPlay(48000.0, 128);
        limiter.sampleRate.Set(48000.0);
        limiter.numChannels.Set(2);
        a = plexo::test::Noise(2, 128, 1);
        b = plexo::test::Noise(2, 128, 2);
    }

    /** One block through everything, as a strip and a bus would run it. */
    void Block()
    {
        level.TakeRampPending();
        level.process(a, b);
        mute.process(b, b);
        gate.processBlock(b, midi);
        eq.processBlock(b, midi);
        lowpass.processBlock(b, midi);
        ducker.processBlock(a, midi);
        inPlace.process(b);
        stereoLevel.process(b);
        // Empties the mix so that nothing of the previous block is left in it when summing runs.
        mix.clear();
        summing.process(b, mix);
        selector.process(mix, a, mix);
        limiter.Process(mix);
        // The buffer a is never refilled, so this gain slowly wears it down: after 1000 blocks the
        // factor is about 0.37.
        a.applyGain(0.999f);
    }

    /** One round of setting changes, as the message thread would make them. */
    void Change(int i)
    {
        // The toggles have periods of 2, 3, 4, 5 and 7 rounds, so their combinations repeat only
        // after 420 rounds. At i = 6, for example, eq is not bypassed, ducker is, inPlace is muted
        // and the gate is on.
        const bool odd = (i & 1) != 0;
        eq.bypassed.Set(odd);
        lowpass.bypassed.Set(!odd);
        ducker.bypassed.Set(i % 3 == 0);
        mute.mute.Set(odd);
        summing.mute.Set(!odd);
        inPlace.mute.Set(i % 5 < 2);
        stereoLevel.mute.Set(i % 7 == 0);
        level.level.Set(odd ? 0.25f : 1.0f);
        stereoLevel.level.Set(odd ? 0.5f : 0.8f);
        selector.activeInput.Set(odd ? SourceSelectControl::SecondInput : SourceSelectControl::FirstInput);
        gateInfo.on.Set(i % 4 != 0);
        gateInfo.threshold.Set(-45.0f + static_cast<float>(i % 10));
        gateInfo.range.Set(static_cast<float>(i % 100));
        gateInfo.release.Set(odd ? 100.0f : 200.0f);
    }
};

} // namespace

TEST(DspRealtime, BlocksAllocateNothingWhileAnotherThreadChangesSettings)
{
    Console console;
    // Warm-up: every stage and routine once on this thread.
    for (int i = 0; i < 64; ++i)
    {
        console.Change(i);
        for (int k = 0; k < 8; ++k)
            console.Block();
    }

    std::atomic<bool> done { false };
    // Nothing from here to the join may leave the test early: an ASSERT would return on failure,
    // and destroying a thread that is still joinable calls std::terminate.
    std::thread changer([&] {
        for (int i = 0; i < 100000; ++i)
            console.Change(i);
        done.store(true);
    });

    // Counting starts once the thread exists, because creating a std::thread may itself allocate.
    plexo::test::AllocationCounter allocations;
    long blocks = 0;
    // The loop stops only when the changer has finished and at least 100 blocks have run, so a
    // changer that is done early still leaves something to count.
    while (!done.load() || blocks < 100)
    {
        console.Block();
        ++blocks;
    }
    // Read before the join and the expectation, so that whatever those allocate is left out.
    const std::size_t counted = allocations.Count();
    changer.join();
    if (PLEXO_COUNTING_ALLOCATIONS())
    {
        EXPECT_EQ(counted, 0u) << "over " << blocks << " blocks";
    }
}

// Gives each processor a shape it was not set up for: three channels to the equaliser and a
// two-channel limiter, then 128 samples and a single channel to a gate prepared for 64. The third
// channel is compared before the limiter runs on the same buffer.
TEST(DspRealtime, MismatchedBuffersStayInBounds)
{
    StereoEq eq;
    eq.prepareToPlay(48000.0, 64);
    juce::MidiBuffer midi;
    auto three = plexo::test::Noise(3, 64, 4);
    const auto before = three;
    eq.processBlock(three, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(three.getSample(2, i), before.getSample(2, i));

    Limiter limiter;
    limiter.sampleRate.Set(48000.0);
    limiter.numChannels.Set(2);
    limiter.Process(three);

    NoiseGateInfo info;
    info.on.Set(true);
    GateStereoDspProcess gate(info);
    gate.prepareToPlay(48000.0, 64);
    auto twice = plexo::test::Noise(2, 128, 5);
    gate.processBlock(twice, midi);
    auto mono = plexo::test::Noise(1, 64, 6);
    gate.processBlock(mono, midi);
    // Every sample of each odd-shaped buffer is still a number (a sanitizer also checks the accesses).
    for (const auto* b : { &three, &twice, &mono })
        for (int c = 0; c < b->getNumChannels(); ++c)
            for (int i = 0; i < b->getNumSamples(); ++i)
                ASSERT_TRUE(std::isfinite(b->getSample(c, i))) << c << ", " << i;
}

// Neighbouring ranges in the list differ, so the floor has to move from block to block. The
// smoother's target must equal FloorGain() by the end of the very block that sees the new range,
// while its Changed signal stays quiet throughout.
TEST(DspRealtime, GateFloorReachesItsSmootherWithoutASignalOnTheProcessingThread)
{
    NoiseGateInfo info;
    info.on.Set(true);
    GateStereoDspProcess gate(info);
    gate.prepareToPlay(48000.0, 64);
    int emitted = 0;
    sigslot::scoped_connection listener = gate.floorSmoother.targetGain.Changed.connect([&] { ++emitted; });
    juce::MidiBuffer midi;
    for (float range : { 0.0f, 25.0f, 50.0f, 100.0f, 10.0f })
    {
        info.range.Set(range);
        auto block = plexo::test::Noise(2, 64, 7);
        gate.processBlock(block, midi);
        EXPECT_EQ(gate.floorSmoother.GetTarget(), gate.FloorGain()) << range;
    }
    EXPECT_EQ(emitted, 0);
}
