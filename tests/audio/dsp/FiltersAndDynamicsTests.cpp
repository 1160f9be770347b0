// Biquad filters, the noise gate, the ducker and the limiter.

#include "audio/dsp/EqBase.h"
#include "audio/dsp/GateStereoDspProcess.h"
#include "audio/dsp/Limiter.h"
#include "audio/dsp/StereoDucker.h"
#include "DspTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Buffer = juce::AudioBuffer<float>;
using plexo::test::DbToGain;
using plexo::test::GainToDb;

namespace {

/** The gain in dB that a processor applies to a steady sine (RMS over the last half of 1 s). */
template <typename Fx>
float SineGainDb(Fx& fx, double frequency, double rate)
{
    // At 48 kHz this makes 100 blocks, of which the first 50 are run but not measured, so the
    // bypass fade and the filter's settling stay out of the result.
    const int block = 480;
    const int blocks = static_cast<int>(rate) / block;
    double inEnergy = 0.0, outEnergy = 0.0;
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        Buffer b(2, block);
        // Each block starts at its own sample offset, which keeps the sine continuous; a jump in
        // phase at the block edges would add other frequencies.
        plexo::test::FillSine(b, frequency, rate, 0.5f, static_cast<long>(k) * block);
        const Buffer in = b;
        fx.processBlock(b, midi);
        if (k < blocks / 2)
            continue;
        for (int i = 0; i < block; ++i)
        {
            inEnergy += in.getSample(0, i) * in.getSample(0, i);
            outEnergy += b.getSample(0, i) * b.getSample(0, i);
        }
    }
    // Ten times the logarithm of an energy ratio equals twenty times that of the RMS ratio: half
    // the energy gives -3.01 dB. Only channel 0 is measured.
    return static_cast<float>(10.0 * std::log10(outEnergy / inEnergy));
}

} // namespace

TEST(FiltersAndDynamics, LowpassAt48kHz)
{
    StereoLowpass lp;
    lp.prepareToPlay(48000.0, 480);
    EXPECT_TRUE(lp.bypassed.Get());
    // The lowpass starts bypassed. A parameter value of 0 clears the flag, and without that the
    // measured gain would be 0 dB at both frequencies.
    lp.getBypassParameter()->setValue(0.0f);
    // At 4 kHz half the power is left, which marks the corner; two octaves below it the loss is
    // almost nothing.
    EXPECT_NEAR(SineGainDb(lp, 4000.0, 48000.0), -3.01f, 0.05f);
    EXPECT_NEAR(SineGainDb(lp, 1000.0, 48000.0), -0.02f, 0.05f);

    const auto before = lp.coefficientSets.front()->own;
    lp.SetSampleRate(0.0);
    EXPECT_EQ(lp.coefficientSets.front()->own, before);
}

TEST(FiltersAndDynamics, UnwrittenStereoEqPassesInputUnchangedAndLeavesExtraChannels)
{
    StereoEq eq;
    eq.prepareToPlay(48000.0, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 3; ++k)
    {
        const Buffer in = plexo::test::Noise(3, 256, k + 1);
        Buffer b = in;
        eq.processBlock(b, midi);
        EXPECT_TRUE(plexo::test::BitEqual(in, b, 3)) << "block " << k;
    }
    // Three blocks are 768 samples, far short of the fade's length, so the bit-exact output above
    // came from the filter running with unity coefficients and not from a bypass that skips it.
    EXPECT_EQ(eq.GetBypassMode(), Bypassable::Fading); // it filters (with unity) while the fade runs
}

TEST(FiltersAndDynamics, BypassTogglingKeepsFilterStates)
{
    StereoEq eq;
    // Writes the section's coefficients directly, so that the equaliser has something audible to
    // do and its memories fill with values worth keeping.
    eq.coefficientSets.front()->own = StereoLowpass::LowpassCoefficients(48000.0f);
    eq.prepareToPlay(48000.0, 64);
    juce::MidiBuffer midi;
    Buffer b = plexo::test::Noise(2, 64, 3);
    eq.processBlock(b, midi); // filtered with the written coefficients
    const Buffer filtered = b;

    eq.bypassed.Set(true);
    Buffer dry = plexo::test::Noise(2, 64, 4);
    b = dry;
    eq.processBlock(b, midi);
    EXPECT_TRUE(plexo::test::BitEqual(dry, b)); // unity at once, from the next block
    // The limit of 200 blocks, 12800 samples, leaves ample room for the fade to end; the ASSERT
    // after it catches one that did not.
    for (int k = 0; k < 200 && eq.GetBypassMode() != Bypassable::Bypassed; ++k)
        eq.processBlock(b, midi);
    ASSERT_EQ(eq.GetBypassMode(), Bypassable::Bypassed);
    // Copied only once the mode is Bypassed, because the memories may still move while the fade
    // runs.
    const BiquadState kept = *eq.channelStates[0];
    b = plexo::test::Noise(2, 64, 5);
    eq.processBlock(b, midi); // not filtered at all: the memories stay
    EXPECT_EQ(eq.channelStates[0]->y1, kept.y1);
    EXPECT_EQ(eq.channelStates[0]->x1, kept.x1);

    eq.bypassed.Set(false);
    const Buffer in = plexo::test::Noise(2, 64, 6);
    b = in;
    eq.processBlock(b, midi);
    // The same section, resumed from the kept memories, gives the same output.
    BiquadCoefficients reference(eq.filterBypassed);
    reference.own = eq.coefficientSets.front()->own;
    // The active pointer has to lead to this object's own set, and the copied state below is
    // pointed at this object too; as copied, it would still refer to the equaliser's coefficients.
    reference.active = &reference.own;
    BiquadState resumed = kept;
    resumed.coefficients = &reference;
    std::vector<float> expected(64);
    resumed.Run(in.getReadPointer(0), expected.data(), 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(b.getSample(0, i), expected[static_cast<size_t>(i)]) << i;
    EXPECT_FALSE(plexo::test::BitEqual(filtered, b));
}

namespace {

struct GateRun
{
    std::vector<float> gains; // gainBuffer, sample by sample
    // Stays -1 when no input sample rose above the threshold.
    long lastAbove = -1;      // last input sample above the lowered threshold
};

/** Feeds a gate (record on, defaults otherwise) phases of a 1 kHz sine at given levels (dBFS; NaN for
    silence), collecting the gains. */
GateRun RunGate(double rate, std::initializer_list<std::pair<float, double>> phases, NoiseGateInfo& info)
{
    GateStereoDspProcess gate(info);
    const int block = 128;
    gate.prepareToPlay(rate, block);
    juce::MidiBuffer midi;
    GateRun run;
    long t = 0;
    float lowered = 0.0f;
    for (auto [levelDb, seconds] : phases)
    {
        // Phases run in whole blocks, so they can last a little longer than asked: half a second
        // at 48 kHz is 24000 samples, but 188 blocks give 24064. The counter t follows the samples
        // really fed.
        const long samples = static_cast<long>(seconds * rate);
        for (long done = 0; done < samples; done += block)
        {
            Buffer b(2, block);
            if (std::isnan(levelDb))
                b.clear();
            else
                plexo::test::FillSine(b, 1000.0, rate, DbToGain(levelDb), t);
            gate.processBlock(b, midi);
            // Read after the block, when the gate has taken in the record. The hysteresis factor
            // lowers the threshold to the level below which an open gate starts to close.
            lowered = gate.threshold.gain * gate.hysteresisFactor;
            for (int i = 0; i < block; ++i)
            {
                run.gains.push_back(gate.gainBuffer[static_cast<size_t>(i)]);
                // The gate works on b in place, so the input level is worked out again from the
                // sine's formula instead of being read from the buffer.
                if (!std::isnan(levelDb) && std::abs(b.getSample(0, i)) > 0.0f
                    && std::abs(DbToGain(levelDb) * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * (t + i) / rate)) > lowered)
                    run.lastAbove = t + i;
            }
            t += block;
        }
    }
    return run;
}

} // namespace

class FiltersAndDynamicsGate : public ::testing::TestWithParam<double>
{
};

// The first level opens the gate and the second, though below the opening threshold, must keep it
// open. Silence then shows the hold, the straight fall and the floor, timed from the last input
// sample above the lowered threshold.
TEST_P(FiltersAndDynamicsGate, OpensHoldsAndClosesLinearlyOverTheDecay)
{
    const double rate = GetParam();
    NoiseGateInfo info;
    info.on.Set(true);
    const GateRun run = RunGate(rate, { { -44.0f, 0.5 }, { -47.3f, 0.5 }, { std::nanf(""), 0.5 } }, info);
    const long phase2 = static_cast<long>(0.5 * rate);
    // Opened by -44 dBFS and still open at -47.3 dBFS.
    for (long i = phase2 - 1000; i < 2 * phase2 - 200; ++i)
        ASSERT_GT(run.gains[static_cast<size_t>(i)], 0.999f) << i;

    // At 48 kHz the hold is 2400 samples and the decay 9600; at 44.1 kHz they are 2205 and 8820.
    const long holdSamples = std::lround(0.05 * rate);
    const long decaySamples = std::lround(0.2 * rate);
    // The factor 0.75 is 1 - 25/100, squared and scaled to -100 dB; as a gain the floor is about
    // 0.0015.
    const float floorGain = DbToGain(-100.0f * 0.75f * 0.75f); // range 25: -56.25 dB
    long firstDown = -1, atFloor = -1;
    for (long i = run.lastAbove; i < static_cast<long>(run.gains.size()); ++i)
    {
        const float g = run.gains[static_cast<size_t>(i)];
        // One step of the decay at 48 kHz is about 0.000104, so the very first falling sample
        // already drops below 0.9999.
        if (firstDown < 0 && g < 0.9999f)
            firstDown = i;
        // The 0.1 % margin absorbs rounding. It is far smaller than one decay step, so it cannot
        // match a sample too early.
        if (atFloor < 0 && g <= floorGain * 1.001f)
            atFloor = i;
    }
    EXPECT_NEAR(firstDown - run.lastAbove, holdSamples - 1, 1);
    EXPECT_NEAR(atFloor - firstDown, decaySamples - 1, 1);
    // Linear: half-way down the decay the gain is half-way.
    const float mid = run.gains[static_cast<size_t>(firstDown + decaySamples / 2)];
    EXPECT_NEAR(mid, floorGain + (1.0f - floorGain) * 0.5f, 0.002f);
    EXPECT_NEAR(GainToDb(run.gains.back()), -56.25f, 0.01f);
}

// The second level is only 0.2 dB below the one that keeps the gate open in the test above, which
// pins the closing threshold between -47.3 and -47.5 dB. Half a second is enough for the 50 ms
// hold and the 200 ms decay.
TEST_P(FiltersAndDynamicsGate, ClosesBelowTheLoweredThreshold)
{
    NoiseGateInfo info;
    info.on.Set(true);
    const GateRun run = RunGate(GetParam(), { { -44.0f, 0.5 }, { -47.5f, 0.5 } }, info);
    EXPECT_LT(run.gains.back(), 0.01f);
}

// Test names may hold only letters, digits and underscores, so the rate is printed as an integer
// without a decimal point.
INSTANTIATE_TEST_SUITE_P(Rates, FiltersAndDynamicsGate, ::testing::Values(48000.0, 44100.0),
                         [](const ::testing::TestParamInfo<double>& i) { return std::to_string(static_cast<int>(i.param)); });

TEST(FiltersAndDynamics, GateWithFullRangeNeverAttenuates)
{
    NoiseGateInfo info;
    info.on.Set(true);
    // A range of 100 puts the floor at 0 dB, a gain of 1, so even a closed gate lets everything
    // through.
    info.range.Set(100.0f);
    const GateRun run = RunGate(48000.0, { { std::nanf(""), 0.5 }, { -20.0f, 0.2 }, { std::nanf(""), 0.5 } }, info);
    // After the floor has glided up from its initial 0 (20 ms time constant), every gain is 1.
    for (size_t i = 24000; i < run.gains.size(); ++i)
        ASSERT_NEAR(run.gains[i], 1.0f, 1e-4f) << i;
}

TEST(FiltersAndDynamics, GateRecordValuesReachTheParameters)
{
    NoiseGateInfo info;
    info.release.Set(25.0f); // below the parameter's span: maps to a negative normalised value
    info.range.Set(0.0f);
    GateStereoDspProcess gate(info);
    gate.prepareToPlay(48000.0, 64);
    Buffer b(2, 64);
    juce::MidiBuffer midi;
    gate.processBlock(b, midi);
    EXPECT_NEAR(gate.ThresholdDb(), -45.0f, 1e-4f);
    EXPECT_NEAR(gate.AttackSeconds(), 0.030f, 1e-6f);
    EXPECT_NEAR(gate.HoldSeconds(), 0.050f, 1e-6f);
    EXPECT_NEAR(gate.DecaySeconds(), 0.025f, 1e-6f);
    // The other values are passed on even while the record is off; switching it on shows in the
    // gate's own flag after the next block.
    EXPECT_TRUE(gate.bypassed.Get()); // the record is off
    info.on.Set(true);
    gate.processBlock(b, midi);
    EXPECT_FALSE(gate.bypassed.Get());
    EXPECT_NEAR(GainToDb(gate.FloorGain()), -100.0f, 1e-3f);
}

TEST(FiltersAndDynamics, GateIgnoresNaNOnOneChannelAndGatesLongBlocksInChunks)
{
    NoiseGateInfo info;
    info.on.Set(true);
    // Both gates read the same record and are prepared for 128 samples. One gets 256 at a time and
    // has to split them itself, the other gets the same samples as two blocks, and the outputs
    // must match exactly.
    GateStereoDspProcess chunked(info), reference(info);
    chunked.prepareToPlay(48000.0, 128);
    reference.prepareToPlay(48000.0, 128);
    juce::MidiBuffer midi;
    for (int k = 0; k < 100; ++k)
    {
        Buffer big(2, 256);
        plexo::test::FillSine(big, 1000.0, 48000.0, DbToGain(-30.0f), k * 256L);
        // Set before the halves are copied out, so both gates meet the same NaN. Only channel 0 is
        // compared afterwards, since a NaN on channel 1 would not equal itself.
        if (k == 50)
            big.setSample(1, 10, std::numeric_limits<float>::quiet_NaN());
        Buffer a(2, 128), b(2, 128);
        a.copyFrom(0, 0, big, 0, 0, 128);
        a.copyFrom(1, 0, big, 1, 0, 128);
        b.copyFrom(0, 0, big, 0, 128, 128);
        b.copyFrom(1, 0, big, 1, 128, 128);
        chunked.processBlock(big, midi);
        reference.processBlock(a, midi);
        reference.processBlock(b, midi);
        for (int i = 0; i < 128; ++i)
        {
            ASSERT_EQ(big.getSample(0, i), a.getSample(0, i));
            ASSERT_EQ(big.getSample(0, 128 + i), b.getSample(0, i));
        }
    }
    EXPECT_GT(chunked.gainBuffer.back(), 0.999f); // open: the NaN was left out, not taken as a peak or a zero
}

TEST(FiltersAndDynamics, DuckerWithTheMixerValues)
{
    NoiseGateInfo info;
    StereoDucker ducker(info);
    const float values[] = { 0.12f, 0.8f, 0.1f, 0.4f, 0.7f, 0.4f };
    // Parameters are numbered from 1 here, so values[0] goes to parameter 1 and values[5] to
    // parameter 6.
    for (int i = 0; i < 6; ++i)
        ducker.SetParameter(i + 1, values[i]);
    ducker.prepareToPlay(48000.0, 256);
    EXPECT_NEAR(ducker.ThresholdDb(), -52.8f, 1e-4f);
    EXPECT_NEAR(ducker.AttackSeconds(), 0.1585f, 1e-4f);
    EXPECT_NEAR(ducker.HoldSeconds(), 0.0723f, 1e-4f);
    EXPECT_NEAR(ducker.DecaySeconds(), 0.2187f, 1e-4f);
    // As levels, the floor is about -9 dB and the hysteresis about -3.8 dB.
    EXPECT_NEAR(ducker.FloorGain(), 0.3548f, 1e-4f);
    EXPECT_NEAR(ducker.HysteresisFactor(), 0.6457f, 1e-4f);

    // Active with a loud key: the gains go down to the floor and the key stays as it was.
    juce::MidiBuffer midi;
    for (int k = 0; k < 400; ++k)
    {
        Buffer key(2, 256);
        plexo::test::FillSine(key, 300.0, 48000.0, DbToGain(-20.0f), k * 256L);
        const Buffer before = key;
        ducker.processBlock(key, midi);
        // The ducker only listens to this buffer. Its result is the gain curve in gainBuffer,
        // which is for other code to apply.
        ASSERT_TRUE(plexo::test::BitEqual(before, key));
    }
    EXPECT_NEAR(ducker.gainBuffer.back(), 0.3548f, 1e-3f);

    ducker.bypassed.Set(true);
    for (int k = 0; k < 200 && ducker.GetBypassMode() != Bypassable::Bypassed; ++k)
    {
        Buffer key(2, 256);
        plexo::test::FillSine(key, 300.0, 48000.0, DbToGain(-20.0f), k * 256L);
        ducker.processBlock(key, midi);
    }
    ASSERT_EQ(ducker.GetBypassMode(), Bypassable::Bypassed);
    // Once bypassed, the buffer must hold ones all through; gains left over from the ducking would
    // keep lowering whatever they are applied to.
    for (float g : ducker.gainBuffer)
        ASSERT_EQ(g, 1.0f);
}

namespace {

// Setting the two properties is all the preparation the limiter needs here; no separate call
// follows before Process.
Limiter& Prepared(Limiter& l, double rate, uint64_t channels)
{
    l.sampleRate.Set(rate);
    l.numChannels.Set(channels);
    return l;
}

} // namespace

TEST(FiltersAndDynamics, LimiterHoldsAFullScaleSineAtMinusOneDbThirtyTwoSamplesLate)
{
    Limiter l;
    Prepared(l, 48000.0, 2);
    EXPECT_EQ(l.GetAttackCoefficient(), 1.0f);
    const int n = 48000;
    Buffer b(2, n);
    plexo::test::FillSine(b, 1000.0, 48000.0, 1.0f, 0);
    l.Process(b);
    // The delay line starts out empty, so the first 32 output samples are exact zeros.
    for (int i = 0; i < Limiter::delaySamples; ++i)
        ASSERT_EQ(b.getSample(0, i), 0.0f);
    float peak = 0.0f;
    // The first 4800 samples, 0.1 s, are left out so that only the settled level is measured.
    for (int i = 4800; i < n; ++i)
        peak = std::max(peak, std::abs(b.getSample(1, i)));
    EXPECT_NEAR(GainToDb(peak), -1.0f, 0.1f);
}

TEST(FiltersAndDynamics, LimiterDelaysBelowTheThresholdByExactly32Samples)
{
    Limiter l;
    Prepared(l, 48000.0, 2);
    const Buffer in = [] {
        Buffer b = plexo::test::Noise(2, 1000, 5);
        b.applyGain(0.1f); // -20 dBFS at most: nothing to reduce
        return b;
    }();
    Buffer b = in;
    l.Process(b.getArrayOfWritePointers(), 2, 1000);
    // Exact equality also shows that the gain is precisely 1 when there is nothing to reduce; a
    // gain merely close to 1 would change the bits.
    for (int i = Limiter::delaySamples; i < 1000; ++i)
        ASSERT_EQ(b.getSample(1, i), in.getSample(1, i - Limiter::delaySamples)) << i;
}

TEST(FiltersAndDynamics, LimiterClearsChannelsBeyondItsLines)
{
    Limiter l;
    Prepared(l, 48000.0, 2);
    Buffer b = plexo::test::Noise(3, 256, 2);
    l.Process(b);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(b.getSample(2, i), 0.0f);
    l.numChannels.Set(0);
    EXPECT_EQ(l.NumLines(), 0u);
}

TEST(FiltersAndDynamics, LimiterReleaseDependsOnTheRateOfTheLastParams)
{
    Limiter l;
    // Parameters applied before any rate is known keep the initial 48 kHz release (50 ms: 2400 samples).
    l.SetParams(Limiter::Params {});
    EXPECT_FLOAT_EQ(l.GetReleaseB(), 7.0f / 2400.0f);
    Prepared(l, 44100.0, 2);
    EXPECT_FLOAT_EQ(l.GetReleaseB(), 7.0f / 2400.0f); // the release follows at the next SetParams
    // Equal to the value the property already holds, so nothing is announced and the release keeps
    // its old rate. The direct call below recalculates it: 50 ms at 44.1 kHz are 2205 samples.
    l.params.Set(Limiter::Params { 0.5f, 1.0f, 0.0f, 0.0f });
    EXPECT_FLOAT_EQ(l.GetReleaseB(), 7.0f / 2400.0f); // unchanged value: no new SetParams
    l.SetParams(l.params.Get());
    EXPECT_FLOAT_EQ(l.GetReleaseB(), 7.0f / 2205.0f);
    // A value that does differ reaches the limiter through the property alone. The attack then
    // spans 0.01 s, 441 samples, which gives a coefficient of 8/441, about 0.018.
    l.params.Set(Limiter::Params { 1.0f, 0.5f, 1.0f, 1.0f });
    EXPECT_FLOAT_EQ(l.GetInputLevelDb(), 12.0f);
    EXPECT_FLOAT_EQ(l.GetOutputLevelDb(), -10.0f);
    EXPECT_FLOAT_EQ(l.GetAttackCoefficient(), 8.0f / (0.01f * 44100.0f));
}
