// One-pole gain smoothers: coefficients, the course of a movement and the settled block operations.

#include "audio/dsp/DezipperControl.h"
#include "DspTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

/** Runs the smoother one sample at a time on a unit input; returns the output sample by sample. */
std::vector<float> Ramp(DezipperControlBase& s, int samples)
{
    std::vector<float> out(static_cast<size_t>(samples));
    const float one = 1.0f;
    // Blocks of one sample carry the smoother's state from call to call, and on a unit input each
    // output is the gain applied to that sample.
    for (int i = 0; i < samples; ++i)
        s.ProcessMono(&one, &out[static_cast<size_t>(i)], 1);
    return out;
}

} // namespace

TEST(Dezipper, CoefficientAt48kAnd20ms)
{
    // 20 ms at 48 kHz is 960 samples, and 1 - exp(-1/960) is about 0.00104112. The next two cases
    // are the limits: 0 holds the gain and 1 jumps to the target.
    EXPECT_NEAR(DezipperControlBase::ComputeAlpha(48000.0, 1, 0.02), 0.00104112, 1e-8);
    EXPECT_EQ(DezipperControlBase::ComputeAlpha(0.0, 1, 0.02), 0.0f);
    EXPECT_EQ(DezipperControlBase::ComputeAlpha(48000.0, 1, 0.0), 1.0f);
    Property<double> rate(48000.0);
    DezipperControl s(rate, 1.0f);
    EXPECT_FLOAT_EQ(s.GetCoefficients().alpha + s.GetCoefficients().oneMinusAlpha, 1.0f);
}

TEST(Dezipper, RampFromZeroSettlesAfter6632SamplesAndNeverReachesOne)
{
    Property<double> rate(48000.0);
    DezipperControl s(rate, 0.0f);
    s.targetGain.Set(1.0f);
    int settledAt = -1;
    const float one = 1.0f;
    float out = 0.0f;
    // Runs far past settling, to show that the gain stalls below the target through float rounding
    // and never touches it.
    for (int i = 1; i <= 200000; ++i)
    {
        s.ProcessMono(&one, &out, 1);
        if (settledAt < 0 && s.IsSettled())
            settledAt = i;
        ASSERT_LT(s.currentGain, 1.0f) << "sample " << i;
    }
    // The distance left after n samples is about exp(-n/960), which at 6632 has just fallen below
    // 0.001.
    EXPECT_EQ(settledAt, 6632);
    EXPECT_EQ(out, s.currentGain); // still stepping: the output follows the stalled gain
}

TEST(Dezipper, ZeroRateHoldsTheGain)
{
    Property<double> rate(0.0);
    DezipperControl s(rate, 0.5f);
    s.targetGain.Set(1.0f);
    for (float v : Ramp(s, 100))
        ASSERT_EQ(v, 0.5f);
    rate.Set(48000.0); // the shared rate arrives: the movement starts
    EXPECT_GT(Ramp(s, 1)[0], 0.5f);
}

TEST(Dezipper, ZeroTimeReachesTheTargetOnTheFirstSample)
{
    Property<double> rate(48000.0);
    DezipperControl s(rate, 0.0f);
    s.smoothingTime = 0.0;
    // Brings the new time into the coefficients; a time of zero makes alpha 1, so one step covers
    // the whole distance.
    s.RecomputeCoefficients();
    s.targetGain.Set(0.75f);
    EXPECT_EQ(Ramp(s, 1)[0], 0.75f);
    EXPECT_TRUE(s.IsSettled());
}

TEST(Dezipper, NaNTargetKeepsMoving)
{
    Property<double> rate(48000.0);
    DezipperControl s(rate, 1.0f);
    s.targetGain.Set(std::numeric_limits<float>::quiet_NaN());
    const auto out = Ramp(s, 10);
    EXPECT_TRUE(std::isnan(out.back()));
    // Comparisons with NaN are false, so a NaN target must not pass for one that has been reached.
    EXPECT_FALSE(s.IsSettled());
}

TEST(Dezipper, TargetChangedMidMovementContinuesWithoutAJump)
{
    Property<double> rate(48000.0);
    DezipperControl s(rate, 0.0f);
    s.targetGain.Set(1.0f);
    // 960 samples are one time constant, so the gain has come to about 0.632.
    const float reached = Ramp(s, 960).back();
    s.targetGain.Set(0.0f);
    const float next = Ramp(s, 1)[0];
    EXPECT_LT(next, reached);
    // One step back towards 0 takes about 0.632 * 0.00104 = 0.00066, well inside the limit; a jump
    // to the target would exceed it.
    EXPECT_NEAR(next, reached, 0.002f);
}

TEST(Dezipper, SettledOnOneCopiesBitExactAndOnZeroWritesZeros)
{
    Property<double> rate(48000.0);
    auto in = plexo::test::Noise(2, 256);
    // The smallest denormal would be lost if a multiplication ran with denormals flushed to zero,
    // so it helps show that unity gain copies.
    in.setSample(0, 3, std::numeric_limits<float>::denorm_min());
    juce::AudioBuffer<float> out(2, 256);

    DezipperControl unity(rate, 1.0f);
    // Filled with a value other than the expected output, so that samples left unwritten show up.
    plexo::test::Fill(out, 7.0f);
    unity.ProcessStereo(in.getReadPointer(0), in.getReadPointer(1), out.getWritePointer(0), out.getWritePointer(1), 256);
    EXPECT_TRUE(plexo::test::BitEqual(in, out));

    DezipperControl zero(rate, 0.0f);
    plexo::test::Fill(out, 7.0f);
    zero.ProcessMono(in.getReadPointer(0), out.getWritePointer(0), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f);

    DezipperControl half(rate, 0.5f);
    half.ProcessMono(in.getReadPointer(0), out.getWritePointer(0), 256);
    // Halving a normal float is exact, so equality is the right test here.
    EXPECT_EQ(out.getSample(0, 10), in.getSample(0, 10) * 0.5f);
}

TEST(Dezipper, FxSmootherKeepsItsOwnRate)
{
    FxDezipperControl s(1.0f);
    EXPECT_EQ(s.ownSampleRate.Get(), 48000.0);
    const uint64_t before = s.coefficients.load();
    s.SetSampleRate(0.0);
    // A rate of zero leaves the coefficients as they were, unlike the shared-rate smoother above,
    // which holds its gain at that rate.
    EXPECT_EQ(s.coefficients.load(), before);
    s.SetSampleRate(96000.0);
    // Doubling the rate to 96 kHz makes the time 1920 samples and alpha about 0.00052, half its
    // former value.
    EXPECT_NEAR(s.GetCoefficients().alpha, DezipperControlBase::ComputeAlpha(96000.0, 1, 0.02), 1e-9);
}
