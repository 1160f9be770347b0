/*
 * Runs the echo and the reverb on impulses, noise and silence, and checks repeat times, levels,
 * memory layout and what bypassing does to stored sound. Each fixture pairs a settings record with
 * a processor built on it and prepared in SetUp. A test writes to the record, pushes samples
 * through with RunThrough, then looks at the output or the processor's getters. The order matters:
 * the reverb applies a new model while a block runs, and switching on or off goes through a fade,
 * so blocks have to pass before the result can be read.
 */
#include "audio/dsp/CReverb.h"
#include "audio/dsp/DelayAudioProcessor.h"

#include "VoiceProcessorHarness.h"
#include "VoiceTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace plexo::test;

struct EchoFixture : ::testing::Test
{
    EchoInfo info;
    DelayAudioProcessor echo { info };

    void SetUp() override { echo.prepareToPlay(testRate, testBlock); }

    // Switches the echo on and lets the fade finish.
    void TurnOn()
    {
        info.on.Set(true);
        RunThrough(echo, Silence());
        // A failed ASSERT returns from this helper only; the calling test goes on, with the
        // failure recorded.
        ASSERT_EQ(echo.GetBypassMode(), Bypassable::Active);
    }

    // The index of the largest magnitude in [from, to).
    static int PeakAt(const juce::AudioBuffer<float>& b, int from, int to)
    {
        // Looks at channel 0 only. The strict comparison keeps the earliest of equal peaks, and an
        // empty or silent range gives back from.
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs(b.getSample(0, i)) > std::abs(b.getSample(0, best)))
                best = i;
        return best;
    }
};

TEST_F(EchoFixture, DefaultDelayRepeatsAnImpulse9924SamplesLater)
{
    TurnOn();
    auto in = Silence(30000);
    in[100] = 1.0f;
    const auto out = RunThrough(echo, in);
    EXPECT_NEAR(echo.GetDelaySamples(), 9924.0f, 0.01f);
    // The repeat starts where the band-limited copy of the impulse starts.
    int onset = 5000;
    // The search begins at 5000 to skip the dry impulse at 100. If no repeat turns up it stops at
    // 15000, which fails the check against 10024.
    while (onset < 15000 && std::abs(out.getSample(0, onset)) < 1e-6f)
        ++onset;
    EXPECT_NEAR(onset, 100 + 9924, 1);
    EXPECT_EQ(out.getSample(0, 100), 1.0f); // the dry signal passes at unity
}

TEST_F(EchoFixture, FullDecayMakesEachRepeatNineTenthsOfTheLast)
{
    info.decay.Set(1.0f);
    info.delay.Set(0.0f); // 2400 samples
    TurnOn();
    auto in = Silence(12000);
    in[10] = 1.0f;
    const auto out = RunThrough(echo, in);
    // With the impulse at 10 and a delay of 2400, the repeats fall near 2410, 4810 and 7210. The
    // three windows are 2400 apart too, so each holds one repeat.
    const float first = std::abs(out.getSample(0, PeakAt(out, 2000, 3400)));
    const float second = std::abs(out.getSample(0, PeakAt(out, 4400, 5800)));
    const float third = std::abs(out.getSample(0, PeakAt(out, 6800, 8200)));
    EXPECT_NEAR(second / first, 0.9f, 0.005f);
    EXPECT_NEAR(third / second, 0.9f, 0.005f);
}

TEST_F(EchoFixture, ZeroMixLeavesTheInputUnchanged)
{
    info.mix.Set(0.0f);
    TurnOn();
    const auto in = Noise(20000);
    const auto out = RunThrough(echo, in);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(out.getSample(0, i), in[static_cast<size_t>(i)]) << i;
}

TEST_F(EchoFixture, BypassClearsTheLineAndReplaysNothing)
{
    TurnOn();
    RunThrough(echo, Noise(20000));
    info.on.Set(false);
    int samples = 0;
    while (echo.GetBypassMode() != Bypassable::Bypassed && samples < 48000)
    {
        RunThrough(echo, Silence(testBlock));
        samples += testBlock;
    }
    // Tells a fade that never ended, where the loop gave up at 48000 samples, from a line that was
    // not cleared.
    ASSERT_EQ(echo.GetBypassMode(), Bypassable::Bypassed);
    RunThrough(echo, Silence(48001 + testBlock));
    EXPECT_TRUE(echo.IsLineSilent());

    info.on.Set(true);
    const auto out = RunThrough(echo, Silence(60000));
    EXPECT_EQ(Peak(out.getReadPointer(0), 60000), 0.0f);
}

struct ReverbFixture : ::testing::Test
{
    ReverbInfo info;
    CReverb reverb { info };
    void SetUp() override { reverb.prepareToPlay(testRate, testBlock); }
};

TEST_F(ReverbFixture, DefaultRecordLeavesTheBufferBitIdentical)
{
    const auto in = Noise(10000);
    const auto out = RunThrough(reverb, in);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(out.getSample(1, i), in[static_cast<size_t>(i)]);
    EXPECT_EQ(reverb.GetBypassMode(), Bypassable::Bypassed);
}

TEST_F(ReverbFixture, SmallHallLayout)
{
    RunThrough(reverb, Silence(testBlock)); // the first block applies the record's model
    const auto& a = reverb.GetBank(0);
    EXPECT_EQ(a.combs[0].length, 518);
    EXPECT_FLOAT_EQ(a.feedback, 0.0875f);
    // Holds when GetDecay() is 0.6: 10 x 0.6 + 0.01 = 6.01.
    EXPECT_NEAR(10.0f * reverb.GetDecay() + 0.01f, 6.01f, 1e-5f);
}

TEST_F(ReverbFixture, LargeHallCells)
{
    info.model.Set(0.8f);
    RunThrough(reverb, Silence(testBlock));
    EXPECT_EQ(reverb.GetBank(0).cellsUsed, 28288);
    EXPECT_EQ(reverb.GetBank(1).cellsUsed, 28160);
    // Going back to a smaller model must shrink the cell count again, not keep the largest seen.
    info.model.Set(0.0f);
    RunThrough(reverb, Silence(testBlock));
    EXPECT_EQ(reverb.GetBank(0).cellsUsed, 12608);
}

// Brings three reverbs to the same model and rate by different routes: through model 0.2, straight
// from preparation, and through 44.1 kHz. Damping that built on its previous value would come out
// different.
TEST_F(ReverbFixture, DampingDoesNotDependOnModelHistory)
{
    ReverbInfo otherInfo;
    CReverb other(otherInfo);
    other.prepareToPlay(testRate, testBlock); // applies 0.2 first
    RunThrough(other, Silence(testBlock)); // then 0.6
    info.model.Set(0.2f);
    RunThrough(reverb, Silence(testBlock));
    info.model.Set(0.6f);
    RunThrough(reverb, Silence(testBlock));

    ReverbInfo freshInfo;
    CReverb fresh(freshInfo);
    fresh.prepareToPlay(testRate, testBlock);
    fresh.prepareToPlay(44100.0, testBlock); // a rate step in between
    fresh.prepareToPlay(testRate, testBlock);
    RunThrough(fresh, Silence(testBlock));
    for (int k = 0; k < CReverb::numCombs; ++k)
    {
        EXPECT_FLOAT_EQ(reverb.GetBank(0).combs[k].damping, other.GetBank(0).combs[k].damping);
        EXPECT_FLOAT_EQ(fresh.GetBank(1).combs[k].damping, other.GetBank(1).combs[k].damping);
    }
    const auto& c = other.GetBank(0).combs[0];
    EXPECT_FLOAT_EQ(c.damping, 0.05f * c.gain * c.gain);
}

TEST(EchoReverb, HalfMixIs25dBBelowFullMix)
{
    auto wetRms = [](float mix) {
        ReverbInfo info;
        info.on.Set(true);
        info.mix.Set(mix);
        CReverb reverb(info);
        reverb.prepareToPlay(testRate, testBlock);
        const auto in = Noise(48000);
        const auto out = RunThrough(reverb, in);
        double s = 0;
        for (int i = 24000; i < 48000; ++i)
        {
            // Taking the input away leaves only what the reverb added. The first 24000 samples are
            // skipped, so the fade-in and the build-up of the tail do not count.
            const double d = out.getSample(0, i) - in[static_cast<size_t>(i)];
            s += d * d;
        }
        return std::sqrt(s / 24000);
    };
    // Both runs use the same noise, so its level cancels out; -25 dB is a ratio of about 0.056.
    EXPECT_NEAR(20.0 * std::log10(wetRms(0.5f) / wetRms(1.0f)), -25.0, 0.1);
}

TEST(EchoReverb, ReverbOffFadesThenClearsItsMemories)
{
    ReverbInfo info;
    info.on.Set(true);
    CReverb reverb(info);
    reverb.prepareToPlay(testRate, testBlock);
    RunThrough(reverb, Noise(20000));
    info.on.Set(false);
    RunThrough(reverb, Silence(9600));
    ASSERT_EQ(reverb.GetBypassMode(), Bypassable::Bypassed);
    // Being bypassed does not yet mean being empty: the memories still hold sound here. Running a
    // further memorySize samples clears them, and sample 1000 shows that the input passes
    // unchanged meanwhile.
    EXPECT_FALSE(reverb.AreMemoriesSilent());
    const auto in = Noise(CReverb::memorySize);
    const auto out = RunThrough(reverb, in);
    EXPECT_TRUE(reverb.AreMemoriesSilent());
    EXPECT_EQ(out.getSample(0, 1000), in[1000]);
}

} // namespace
