// The input strip: temporary mute, input enable, mono inputs, the ducking stage and the voice effects.

#include "mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plexo::test;

namespace {

struct StripBehaviour : ::testing::Test
{
    StripBehaviour() { rig.FeedChannelDC(); }
    MixerRig rig;
};

float MaxDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int n)
{
    float d = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            d = std::max(d, std::abs(a.getSample(c, i) - b.getSample(c, i)));
    return d;
}

} // namespace

TEST_F(StripBehaviour, TemporaryMuteLastsThreeSeconds)
{
    InputChannelStrip& strip = rig.Channel(kDeviceChannel2);
    strip.temporaryMute(true);
    EXPECT_TRUE(strip.isTimerRunning());
    EXPECT_EQ(strip.getTimerInterval(), 3000);
    EXPECT_FLOAT_EQ(strip.inputGainSmoother.GetTarget(), 0.0f);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kStream), kAllChannels - 2.0f, kTolerance);

    strip.timerCallback(); // the 3000 ms have passed
    EXPECT_FALSE(strip.isTimerRunning());
    EXPECT_FALSE(strip.temporarilyMuted);
    EXPECT_FLOAT_EQ(strip.inputGainSmoother.GetTarget(), 1.0f);

    // An explicit end stops the timer; a mute on another cause outlasts it.
    strip.inputMute.Set(true);
    strip.temporaryMute(true);
    strip.temporaryMute(false);
    EXPECT_FALSE(strip.isTimerRunning());
    EXPECT_FLOAT_EQ(strip.inputGainSmoother.GetTarget(), 0.0f);
    strip.inputMute.Set(false);
    EXPECT_FLOAT_EQ(strip.inputGainSmoother.GetTarget(), 1.0f);
}

TEST_F(StripBehaviour, InputDisabledSilencesTheChannelBeforeEveryBus)
{
    rig.Channel(kDeviceChannel3).inputEnabled.Set(false);
    rig.Settle();
    EXPECT_NEAR(rig.Channel(kDeviceChannel3).inputBuffer.getMagnitude(0, rig.numSamples), 0.0f, 1e-4f);
    for (int p : { kHeadphone0, kHeadphone1, kHeadphone2, kHeadphone3, kStream, kMonitor })
        EXPECT_NEAR(rig.Out(p), kAllChannels - 4.0f, 0.01f) << p;
    EXPECT_NEAR(MixerRig::Last(rig->recorderMixBuffer), kAllChannels - 4.0f, 0.01f);

    // The gain follows the input gain again, with muteAllInputs on every strip.
    rig.Channel(kDeviceChannel3).inputEnabled.Set(true);
    rig->SetInputGain(kDeviceChannel3, 0.5f);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kStream), kAllChannels - 2.0f, 0.01f);
    rig->muteAllInputs.Set(true);
    for (const auto& [type, strip] : rig->strips)
        EXPECT_TRUE(strip->inputMute.Get()) << type;
}

TEST_F(StripBehaviour, MonoStripCarriesLeftOnBothSides)
{
    rig.SetSlot(kInputDevice1Left, 0.25f);
    rig.SetSlot(kInputDevice1Right, 0.75f);
    InputChannelStrip& strip = rig.Channel(kDeviceChannel1);
    rig.Settle(); // past the voice chain's start-up fade
    EXPECT_FLOAT_EQ(MixerRig::Last(strip.outputBuffer, 0), 0.25f);
    EXPECT_FLOAT_EQ(MixerRig::Last(strip.outputBuffer, 1), 0.25f);

    strip.rightInputSlot.Set(kInputDevice1Right);
    rig.Block();
    EXPECT_FLOAT_EQ(MixerRig::Last(strip.outputBuffer, 1), 0.75f);

    // A right slot alone also feeds both sides; no slot, or one outside the table, reads silence.
    strip.leftInputSlot.Set(kInputNone);
    rig.Block();
    EXPECT_FLOAT_EQ(MixerRig::Last(strip.outputBuffer, 0), 0.75f);
    strip.rightInputSlot.Set(static_cast<InputSourceSlotPlexo>(40));
    rig.Block();
    EXPECT_FLOAT_EQ(MixerRig::Last(strip.outputBuffer, 0), 0.0f);
}

TEST_F(StripBehaviour, StripsTakeThePreviousBlockDuckerGains)
{
    // As at a device start with device channel 1 as the key.
    Mixer& m = *rig;
    m.duckingKeyBuffer = &rig.Strip(kStreamMix, kDeviceChannel1).muteOutput;
    for (auto& [type, strip] : m.strips)
        strip->EnableDuckerFunction(type != kDeviceChannel1);
    rig.mixerPads.ducking.Set(true);
    rig.Settle(50);

    const std::vector<float> previous = m.ducker->gainBuffer;
    ASSERT_EQ(previous.size(), static_cast<size_t>(rig.numSamples));
    ASSERT_LT(previous.back(), 0.9f); // the loud key holds the others down
    m.RenderChannels(rig.table.data(), rig.numSamples);
    const InputChannelStrip& ducked = rig.Channel(kVirtualChannel2);
    for (int i = 0; i < rig.numSamples; ++i)
        EXPECT_FLOAT_EQ(ducked.outputBuffer.getSample(0, i), ducked.inputBuffer.getSample(0, i) * previous[static_cast<size_t>(i)]) << i;
    const InputChannelStrip& key = rig.Channel(kDeviceChannel1);
    EXPECT_FLOAT_EQ(MixerRig::Last(key.outputBuffer), MixerRig::Last(key.inputBuffer));

    // Bypassed again: after its fade every strip passes unchanged.
    rig.mixerPads.ducking.Set(false);
    rig.Settle();
    EXPECT_FLOAT_EQ(MixerRig::Last(ducked.outputBuffer), 32.0f);
}

TEST_F(StripBehaviour, RobotVoiceChangesADeviceStripAudibly)
{
    // A 220 Hz tone on device channel 1.
    InputChannelStrip& strip = rig.Channel(kDeviceChannel1);
    int phase = 0;
    auto feedTone = [&] {
        auto& v = rig.inputs[kInputDevice1Left];
        for (auto& x : v)
            x = 0.5f * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * phase++ / 48000.0);
    };
    auto run = [&](int blocks) {
        float difference = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            feedTone();
            rig.Block();
            difference = std::max(difference, MaxDifference(strip.outputBuffer, strip.inputBuffer, rig.numSamples));
        }
        return difference;
    };
    run(200); // the voice chain's gate fades out after its first block
    EXPECT_EQ(run(20), 0.0f);

    rig.effectsPads.GetChannelEffects(0).robot.on.Set(true);
    EXPECT_TRUE(rig->sendEffectsInfos.at(kDeviceChannel1).robot.on.Get());
    EXPECT_GT(run(100), 0.1f);

    rig.effectsPads.GetChannelEffects(0).robot.on.Set(false);
    run(200); // the chain's bypass fades
    EXPECT_LT(run(10), 1e-6f);
}
