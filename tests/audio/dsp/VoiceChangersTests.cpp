/*
 * Tests the voice-changing effects by what comes out of them: each processor is switched on
 * through its info record, prepared at 48 kHz with 64-sample blocks, fed test signals by
 * RunThrough and judged on its output or its getters. Bypass fades take time, so tests that
 * compare sound skip the start of the output or run silence first. Clip limit, filter band and
 * carrier step are read after a block has been processed. The last test drives the whole send
 * chain with out-of-range and NaN settings and asks only for finite output.
 */
#include "audio/dsp/MegaphoneAudioProcessor.h"
#include "audio/dsp/PitchShiftAudioProcessor.h"
#include "audio/dsp/SendEffects.h"
#include "audio/dsp/Vocoder.h"
#include "audio/dsp/VoiceDisguiseAudioProcessor.h"

#include "VoiceProcessorHarness.h"
#include "VoiceTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace plexo::test;

// Twelve semitones double or halve the frequency, so 220 Hz must come out as 440 or 110. The pitch
// is measured from sample 24000, well past the 2048 samples of latency and the bypass fade.
TEST(VoiceChangers, PitchShiftByAnOctaveEitherWay)
{
    struct Case { float semitones; double hz; };
    for (const Case c : { Case { 12.0f, 440.0 }, Case { -12.0f, 110.0 } })
    {
        PitchShiftInfo info;
        info.on.Set(true);
        info.semitones.Set(c.semitones);
        PitchShiftAudioProcessor p(info);
        p.prepareToPlay(testRate, testBlock);
        EXPECT_EQ(p.getLatencySamples(), 2048);
        const auto out = RunThrough(p, Sine(220.0, testRate, 48000));
        EXPECT_NEAR(PitchByAutocorrelation(out.getReadPointer(1) + 24000, 8192, testRate), c.hz, c.hz * 0.02);
    }
}

// The voice is taken from channel 0 alone, so a tone on channel 1 must leave both outputs silent.
// The first run of silence lets the bypass fade finish; while it lasts, the unprocessed tone could
// still reach the output.
TEST(VoiceChangers, PitchShiftIgnoresChannelOne)
{
    PitchShiftInfo info;
    info.on.Set(true);
    PitchShiftAudioProcessor p(info);
    p.prepareToPlay(testRate, testBlock);
    RunThrough(p, Silence());
    const auto out = RunThrough(p, Silence(9600), Sine(220.0, testRate, 9600));
    EXPECT_LT(Peak(out.getReadPointer(0), 9600), 1e-6f);
    EXPECT_LT(Peak(out.getReadPointer(1), 9600), 1e-6f);
}

TEST(VoiceChangers, DisguiseAddsA100msRepeatAtOneFifth)
{
    VoiceDisguiseInfo info;
    info.on.Set(true);
    VoiceDisguiseAudioProcessor p(info);
    p.prepareToPlay(testRate, testBlock);
    EXPECT_EQ(p.GetRepeatDistance(), 4800);

    // The same engine, prepared the same way, gives the shifted voice x on its own.
    PitchShiftEngine reference;
    // Comparing sample by sample needs a reference in the same state as the engine under test,
    // hence the same pitch, the same warm-up and, below, the same 64-sample steps.
    reference.SetPendingPitch(VoiceDisguiseAudioProcessor::disguisePitch);
    reference.Warm(testBlock);

    // 48000 samples are 750 whole blocks of 64, so no Process call below runs past the end of the
    // vectors.
    const int n = 48000;
    const auto in = Sine(300.0, testRate, n);
    const auto out = RunThrough(p, in);
    std::vector<float> x(n), line(n, 0.0f);
    for (int i = 0; i < n; i += testBlock)
        reference.Process(in.data() + i, x.data() + i, testBlock);
    for (int i = 0; i < n; ++i)
    {
        // The line stores the voice plus a fifth of what it held 4800 samples earlier. For a
        // single 1.0 in x at sample 0, the expected output is 0.8 at 0, 0.2 at 4800 and 0.2 * 0.2
        // = 0.04 at 9600.
        const float y = i >= 4800 ? line[static_cast<size_t>(i - 4800)] : 0.0f;
        line[static_cast<size_t>(i)] = x[static_cast<size_t>(i)] + 0.2f * y;
        if (i >= 12000) // once the fade is over
        {
            ASSERT_NEAR(out.getSample(0, i), 0.8f * x[static_cast<size_t>(i)] + 0.2f * y, 1e-5f) << i;
        }
    }
}

TEST(VoiceChangers, MegaphoneIntensityTable)
{
    struct Case { float intensity; float limit; double lowPass; double highPass; };
    // A zero in the filter columns means that the band is not compared for that row. The clip
    // limit moves in steps while the drive follows the intensity evenly, and an intensity of 2
    // must act like 1.
    const Case cases[] = { { 0.0f, 0.5f, 5000, 200 }, { 1.0f, 0.15f, 2000, 1450 }, { 0.7f, 0.5f, 0, 0 },
                           { 7.0f / 9.0f, 0.4f, 0, 0 }, { 8.0f / 9.0f, 0.3f, 0, 0 }, { 0.9f, 0.3f, 0, 0 },
                           { 2.0f, 0.15f, 2000, 1450 } };
    for (const auto& c : cases)
    {
        DistortionInfo info;
        info.on.Set(true);
        info.intensity.Set(c.intensity);
        MegaphoneAudioProcessor p(info);
        p.prepareToPlay(testRate, testBlock);
        RunThrough(p, Silence(testBlock));
        EXPECT_EQ(p.GetClipLimit(), c.limit) << c.intensity;
        EXPECT_FLOAT_EQ(p.GetDrive(), 1.0f + std::min(c.intensity, 1.0f)) << c.intensity;
        if (c.lowPass > 0)
        {
            EXPECT_NEAR(p.GetLowPassHz(), c.lowPass, 1e-3);
            EXPECT_NEAR(p.GetHighPassHz(), c.highPass, 1e-3);
        }
        // A prepare keeps the band of the intensity in force.
        p.prepareToPlay(44100.0, testBlock);
        // The high-pass runs from 200 Hz at intensity 0 to 1450 Hz at 1, so 0.7 gives 200 + 875 =
        // 1075 Hz, whatever the sample rate.
        EXPECT_NEAR(p.GetHighPassHz(), 200.0 + 1250.0 * std::min(c.intensity, 1.0f), 1e-3);
    }
}

TEST(VoiceChangers, RobotStepsBandsAndSilence)
{
    struct Case { float mix; int step; };
    RobotInfo info;
    info.on.Set(true);
    VocoderStereo robot(info);
    robot.prepareToPlay(testRate, testBlock);
    // One robot goes through the cases in turn, so the second 0.0 shows that the step returns to 4
    // after an unusable mix. The values 0.9, -0.5 and NaN all give step 1.
    for (const Case c : { Case { 0.0f, 4 }, Case { 1.0f / 3.0f, 2 }, Case { 2.0f / 3.0f, 1 }, Case { 0.9f, 1 },
                          Case { -0.5f, 1 }, Case { 0.0f, 4 }, Case { 0.7f, 1 },
                          Case { std::numeric_limits<float>::quiet_NaN(), 1 } })
    {
        info.mix.Set(c.mix);
        RunThrough(robot, Silence(testBlock));
        EXPECT_EQ(robot.GetCarrierStep(), c.step) << c.mix;
    }
    // The centres fit a constant ratio of about 1.2148 between neighbours: 185 * 1.2148 is 224.7,
    // and 19 such steps lead to about 7460.
    EXPECT_NEAR(Vocoder::BandCentre(0), 185.0f, 0.05f);
    EXPECT_NEAR(Vocoder::BandCentre(1), 224.7f, 0.05f);
    EXPECT_NEAR(Vocoder::BandCentre(19), 7458.6f, 0.1f);

    const auto& table = Vocoder::CarrierTable();
    double mean = 0;
    for (float v : table)
        mean += v;
    EXPECT_NEAR(mean / Vocoder::carrierLength, 0.0, 1e-6);
    EXPECT_FLOAT_EQ(*std::max_element(table.begin(), table.end()), 1.0f);

    // Half a second of noise fills the filters, then they get a second of silence to ring out. The
    // last 10000 samples must stay below -100 dB, which is 0.00001.
    RunThrough(robot, Noise(24000, 0.5f));
    const auto out = RunThrough(robot, Silence(48000));
    EXPECT_LT(Peak(out.getReadPointer(0) + 38000, 10000), std::pow(10.0f, -100.0f / 20.0f));
}

TEST(VoiceHostile, HostileRecordValuesGiveFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    AudioSettings settings;
    SendEffectsInfo info;
    SendEffects chain(settings, info);
    chain.BuildChain();
    settings.sampleRate.Set(testRate);
    settings.blockSize.Set(testBlock);
    info.echo.on.Set(true);
    info.reverb.on.Set(true);
    info.distortion.on.Set(true);
    info.pitchShift.on.Set(true);

    // Process works in place, so the block is refilled with the same noise before each call. 200
    // blocks are 12800 samples, longer than a bypass fade. A failed ASSERT leaves only this
    // lambda, and the later steps still run.
    auto run = [&] {
        juce::AudioBuffer<float> block(2, testBlock);
        const auto voice = Noise(testBlock, 0.5f);
        for (int b = 0; b < 200; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, voice.data(), testBlock);
            chain.Process(block, false);
            ASSERT_TRUE(AllFinite(block)) << b;
        }
    };
    struct Step { const char* name; std::function<void()> apply; };
    // The steps add up, as nothing is put back between them: the last one switches the robot on
    // while robot.mix is still NaN.
    const Step steps[] = {
        { "delay 1.5", [&] { info.echo.delay.Set(1.5f); } },
        { "model 1.0", [&] { info.reverb.model.Set(1.0f); } },
        { "model -0.3", [&] { info.reverb.model.Set(-0.3f); } },
        { "lowCut 0", [&] { info.echo.lowCut.Set(0.0f); info.reverb.lowCut.Set(0.0f); } },
        { "highCut 500", [&] { info.echo.highCut.Set(500.0f); info.reverb.highCut.Set(500.0f); } },
        { "intensity 2", [&] { info.distortion.intensity.Set(2.0f); } },
        { "semitones 40", [&] { info.pitchShift.semitones.Set(40.0f); } },
        { "NaN everywhere", [&] {
              info.pitchShift.semitones.Set(nan);
              info.echo.delay.Set(nan);
              info.echo.mix.Set(nan);
              info.echo.decay.Set(nan);
              info.reverb.mix.Set(nan);
              info.reverb.model.Set(nan);
              info.distortion.intensity.Set(nan);
              info.robot.mix.Set(nan);
          } },
        { "robot and disguise", [&] {
              info.pitchShift.on.Set(false);
              info.robot.on.Set(true);
              info.voiceDisguise.on.Set(true);
          } },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        s.apply();
        run();
    }
    // NaN is not equal to itself, so the expression gives 1 only while the record still holds the
    // NaN that was set.
    EXPECT_FLOAT_EQ(info.echo.delay.Get() == info.echo.delay.Get() ? 0.0f : 1.0f, 1.0f); // records keep raw values
}

} // namespace
