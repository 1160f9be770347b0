/*
 * Exercises channel objects on their own, without a session or mixer. It covers the defaults of a
 * device channel, what Reset leaves alone, and how currentMix stands in for one element of mixes.
 * AttachMixSelection ties a channel to a selection property; from then on a new selection moves
 * currentMix to another mix, and values travel both ways between the two.
 */
#include "session/SessionChannels.h"

#include <gtest/gtest.h>

using plexo::SessionAudioDeviceChannel;
using plexo::SessionChannel;

TEST(SessionChannels, FreshDefaults)
{
    SessionAudioDeviceChannel c;
    EXPECT_EQ(c.uid.Get(), plexo::EmptyChannelUID());
    EXPECT_EQ(c.position.Get(), -1);
    EXPECT_EQ(c.mixerChannelType, kStreamOutput);
    EXPECT_EQ(c.colour.Get().getARGB(), 0u);
    for (const auto& mix : c.mixes)
    {
        EXPECT_EQ(mix.outputLevelDB.Get(), 0.0f);
        EXPECT_FALSE(mix.mute.Get());
        EXPECT_FALSE(mix.disabled.Get());
        EXPECT_TRUE(mix.link.Get());
    }
    EXPECT_EQ(static_cast<int>(c.trimwise.Get()), 2);
    EXPECT_EQ(c.headphoneIndex.Get(), -1);
    EXPECT_FALSE(c.connected.Get());
}

TEST(SessionChannels, ResetOfEmptyChannelKeepsMixesAndDeviceSettings)
{
    SessionAudioDeviceChannel c;
    c.mixes[2].outputLevelDB.Set(-7.0f);
    c.mixes[4].mute.Set(true);
    CompressorParams comp;
    comp.enabled = 1;
    comp.mode = 2;
    comp.gen2.threshold = -20.0f;
    c.compressor.Set(comp);
    c.trimwise.Set(static_cast<WirelessDevice::TrimwiseMode>(7));
    c.nonTaloDeviceName.Set("Other");
    c.numDeviceOutputChannels.Set(2);
    c.headphoneIndex.Set(1);
    c.connected.Set(true);

    int uidSignals = 0;
    // The uid is already empty, so Reset must not announce it again. Only headphoneIndex and
    // connected are expected to fall back, to -1 and false.
    sigslot::scoped_connection watch = c.uid.Changed.connect([&](const ChannelUID&) { ++uidSignals; });
    c.Reset();

    EXPECT_EQ(uidSignals, 0);
    EXPECT_EQ(c.mixes[2].outputLevelDB.Get(), -7.0f);
    EXPECT_TRUE(c.mixes[4].mute.Get());
    EXPECT_EQ(c.compressor.Get(), comp);
    EXPECT_EQ(static_cast<int>(c.trimwise.Get()), 7);
    EXPECT_EQ(c.nonTaloDeviceName.Get(), "Other");
    EXPECT_EQ(c.numDeviceOutputChannels.Get(), 2);
    EXPECT_EQ(c.headphoneIndex.Get(), -1);
    EXPECT_FALSE(c.connected.Get());
}

TEST(SessionChannels, CurrentMixMirrorsTheSelectedMix)
{
    Property<MixTypePlexo> selection { kStreamMix };
    SessionChannel c;
    c.mixes[3].outputLevelDB.Set(-5.0f);
    c.mixes[3].mute.Set(true);
    c.AttachMixSelection(selection);
    // Attaching picks up kStreamMix, which is mix 0, so the -5 stored in mix 3 must not show yet.
    EXPECT_EQ(c.currentMix.outputLevelDB.Get(), 0.0f);

    selection.Set(kMix3);
    EXPECT_EQ(c.currentMixIndex, 3u);
    EXPECT_EQ(c.currentMix.outputLevelDB.Get(), -5.0f);
    EXPECT_TRUE(c.currentMix.mute.Get());

    // Writes go through to the selected mix only; mix 0, selected before, must keep its 0.
    c.currentMix.outputLevelDB.Set(-9.0f);
    EXPECT_EQ(c.mixes[3].outputLevelDB.Get(), -9.0f);
    EXPECT_EQ(c.mixes[0].outputLevelDB.Get(), 0.0f);

    c.mixes[3].disabled.Set(true); // a change to the mix shows in currentMix
    EXPECT_TRUE(c.currentMix.disabled.Get());
}

TEST(SessionChannels, SelectionOutsideTheMixesIsIgnored)
{
    Property<MixTypePlexo> selection { kMix2 };
    SessionChannel c;
    c.AttachMixSelection(selection);
    // The mixes have indices 0 to 6, so 7 is the first value outside them. The index stays 2 and
    // currentMix stays joined to mix 2.
    selection.Set(static_cast<MixTypePlexo>(7));
    EXPECT_EQ(c.currentMixIndex, 2u);
    c.currentMix.outputLevelDB.Set(-3.0f);
    EXPECT_EQ(c.mixes[2].outputLevelDB.Get(), -3.0f);

    // A valid selection must also release the previous mix: -4 lands in mix 5 while mix 2 keeps
    // -3.
    selection.Set(kMix5);
    c.currentMix.outputLevelDB.Set(-4.0f);
    EXPECT_EQ(c.mixes[5].outputLevelDB.Get(), -4.0f);
    EXPECT_EQ(c.mixes[2].outputLevelDB.Get(), -3.0f);
}
