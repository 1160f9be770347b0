// Mix-minus outputs: headphone mixes without the device's own directly monitored channels, the solo form,
// and the virtual returns that glide to the solo bus during talkback.

#include "mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace plexo::test;

namespace {

struct MixMinus : ::testing::Test
{
    MixMinus() { rig.FeedChannelDC(); }

    void Monitor(std::initializer_list<MixerChannelTypePlexo> channels)
    {
        for (auto c : channels)
            rig.Channel(c).directMonitor.Set(true);
    }

    MixerRig rig;
};

} // namespace

TEST_F(MixMinus, HeadphoneMixLeavesOutTheDirectlyMonitoredChannels)
{
    struct Case
    {
        const char* what;
        int own;
        std::vector<int> siblings;
        std::vector<MixerChannelTypePlexo> monitored;
        float expected;
    };
    const Case cases[] = {
        { "no own channel", 6, {}, { kDeviceChannel1 }, kAllChannels },
        { "not monitored directly", 0, {}, {}, kAllChannels },
        { "own channel", 0, {}, { kDeviceChannel1 }, kAllChannels - 1 },
        { "two siblings", 0, { 1, 2 }, { kDeviceChannel1, kDeviceChannel2, kDeviceChannel3 }, kAllChannels - 7 },
        { "sibling not monitored", 0, { 1, 2 }, { kDeviceChannel1, kDeviceChannel3 }, kAllChannels - 5 },
        { "four further channels use three", 0, { 1, 2, 3, 4 },
          { kDeviceChannel1, kDeviceChannel2, kDeviceChannel3, kDeviceChannel4, kVirtualChannel1 }, kAllChannels - 15 },
    };
    for (const Case& c : cases)
    {
        MixerRig r;
        r.FeedChannelDC();
        r->ownChannels[0] = c.own;
        r->mixMinus[0]->sourceChannels = c.siblings;
        for (auto ch : c.monitored)
            r.Channel(ch).directMonitor.Set(true);
        r.Settle();
        EXPECT_NEAR(r.Out(kHeadphone0, 0), c.expected, kTolerance) << c.what;
        EXPECT_NEAR(r.Out(kHeadphone0, 1), c.expected, kTolerance) << c.what;
    }
}

TEST_F(MixMinus, OwnChannelAloneGivesSilenceAndMutedGivesTheBus)
{
    // Headphone pair 2 (Mix 3) with device channel 3 as its own channel, alone in the mix.
    rig->ownChannels[2] = kDeviceChannel3;
    Monitor({ kDeviceChannel3 });
    for (MixerChannelTypePlexo c : plexo::kStripChannels)
        if (c != kDeviceChannel3)
            rig.Strip(kMix3, c).mute.Set(true);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kHeadphone2, 0), 0.0f, 1e-5f);
    EXPECT_NEAR(rig.Out(kHeadphone2, 1), 0.0f, 1e-5f);

    // At half level the subtraction follows the level.
    rig.Strip(kMix3, kDeviceChannel3).level.Set(0.5f);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kHeadphone2), 0.0f, 1e-5f);

    // Muted in the bus: nothing is subtracted and the bus (now silent of it) passes on.
    rig.Strip(kMix3, kDeviceChannel1).mute.Set(false);
    rig.Strip(kMix3, kDeviceChannel3).mute.Set(true);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kHeadphone2), 1.0f, kTolerance);

    // Leaving direct monitoring puts the channel back into its own mix.
    rig.Strip(kMix3, kDeviceChannel3).mute.Set(false);
    rig.Channel(kDeviceChannel3).directMonitor.Set(false);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kHeadphone2), 3.0f, kTolerance);
}

TEST_F(MixMinus, SoloFormTakesSoloedChannelsOnly)
{
    rig->ownChannels[0] = kDeviceChannel1;
    rig->mixMinus[6]->sourceChannels = { 1, 2 };
    rig->mixMinus[0]->sourceChannels = { 1, 2 };
    Monitor({ kDeviceChannel1, kDeviceChannel2, kDeviceChannel3 });
    for (auto c : { kDeviceChannel1, kDeviceChannel2, kVirtualChannel2 })
        rig.Strip(kStreamMix, c).solo.Set(true);
    // The own channel muted in the stream mix is still on the solo bus and still taken out.
    rig.Strip(kStreamMix, kDeviceChannel1).mute.Set(true);
    rig.Settle();
    EXPECT_NEAR(MixerRig::Last(rig->GetStreamMix().soloBus), 35.0f, kTolerance);
    EXPECT_NEAR(MixerRig::Last(rig->soloMixMinusBuffer), 32.0f, kTolerance);
    EXPECT_NEAR(rig.Out(kHeadphone0), 32.0f, kTolerance);
}

TEST_F(MixMinus, VirtualReturnGlidesToTheSoloBusDuringTalkback)
{
    // Talkback between device channel 1 and virtual channel 1.
    for (auto c : { kDeviceChannel1, kVirtualChannel1 })
    {
        rig.Strip(kStreamMix, c).solo.Set(true);
        rig.Strip(kStreamMix, c).mute.Set(true);
    }
    ASSERT_TRUE(rig->GetStreamMix().talkbackActive.Get());
    EXPECT_TRUE(rig->mixMinus[4]->crossfade.Get());
    EXPECT_FALSE(rig->mixMinus[5]->crossfade.Get());

    const float from = kAllChannels - 17.0f; // the stream mix without either (both muted there)
    const float to = 1.0f;                   // the solo bus (17) without virtual channel 1's level output
    for (int i = 0; i < 15; ++i)             // 960 samples: one 20 ms time constant
        rig.Block();
    const float moved = (from - rig.Out(kVirtual1)) / (from - to);
    EXPECT_NEAR(moved, 0.632f, 0.02f);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kVirtual1), to, kTolerance);
    EXPECT_NEAR(rig.Out(kVirtual2), from - 32.0f, kTolerance);

    rig.Strip(kStreamMix, kVirtualChannel1).solo.Set(false);
    EXPECT_FALSE(rig->mixMinus[4]->crossfade.Get());
    rig.Settle();
    EXPECT_NEAR(rig.Out(kVirtual1), kAllChannels - 1.0f - 16.0f, kTolerance);
}

TEST_F(MixMinus, NoSamplesWritesNothingButTakesTheEntries)
{
    Monitor({ kDeviceChannel1 });
    juce::AudioBuffer<float> destination(2, 64);
    destination.clear();
    rig->mixMinus[1]->Render(rig->GetMix(2), kDeviceChannel1, destination, 0);
    EXPECT_FLOAT_EQ(rig->mixMinus[1]->sources[0]->GetTarget(), 1.0f);
    EXPECT_FLOAT_EQ(destination.getMagnitude(0, 64), 0.0f);
}
