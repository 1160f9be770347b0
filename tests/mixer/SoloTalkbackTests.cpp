// Solo, talkback between device channel 1 and virtual channel 1, and the back channel of the stream mix.

#include "mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace plexo::test;

namespace {

struct SoloTalkback : ::testing::Test
{
    SoloTalkback() { rig.FeedChannelDC(); }

    StereoChannelStrip& Stream(MixerChannelTypePlexo c) { return rig.Strip(kStreamMix, c); }
    float SoloBus() { return MixerRig::Last(rig->GetStreamMix().soloBus); }
    bool Talkback() { return rig->GetStreamMix().talkbackActive.Get(); }

    MixerRig rig;
};

} // namespace

TEST_F(SoloTalkback, TalkbackNeedsBothSidesMutedAndSoloed)
{
    Stream(kVirtualChannel2).solo.Set(true);
    rig.Settle();
    EXPECT_NEAR(SoloBus(), 32.0f, kTolerance);

    // Device channel 1 alone asks for talkback; nothing changes for the others.
    Stream(kDeviceChannel1).solo.Set(true);
    Stream(kDeviceChannel1).mute.Set(true);
    EXPECT_TRUE(Stream(kDeviceChannel1).talkbackRequest.Get());
    EXPECT_FALSE(Talkback());
    rig.Settle();
    EXPECT_NEAR(SoloBus(), 33.0f, kTolerance);

    // Soloing virtual channel 1 unmuted is no request; muting it too raises talkback, and the third soloed
    // strip leaves the solo bus.
    Stream(kVirtualChannel1).solo.Set(true);
    EXPECT_FALSE(Talkback());
    Stream(kVirtualChannel1).mute.Set(true);
    EXPECT_TRUE(Talkback());
    rig.Settle();
    EXPECT_NEAR(SoloBus(), 17.0f, kTolerance);
    // Neither talkback channel reaches the stream.
    EXPECT_NEAR(rig.Out(kStream), kAllChannels - 17.0f, kTolerance);

    // The recordings view drops talkback at once.
    rig->playbackToOutputs.Set(true);
    EXPECT_FALSE(Talkback());
    rig.Settle();
    EXPECT_NEAR(SoloBus(), 49.0f, kTolerance);
    rig->playbackToOutputs.Set(false);
    EXPECT_TRUE(Talkback());

    // Unmuting one side ends it and the third strip comes back.
    Stream(kDeviceChannel1).mute.Set(false);
    EXPECT_FALSE(Talkback());
    rig.Settle();
    EXPECT_NEAR(SoloBus(), 49.0f, kTolerance);
}

TEST_F(SoloTalkback, TalkbackIsAnnouncedOnEveryChange)
{
    int announcements = 0;
    sigslot::scoped_connection c = rig->GetStreamMix().talkbackActive.Changed.connect([&] { ++announcements; });
    Stream(kVirtualChannel2).solo.Set(true);
    Stream(kDeviceChannel1).solo.Set(true);
    Stream(kDeviceChannel1).mute.Set(true);
    rig->playbackToOutputs.Set(true);
    EXPECT_EQ(announcements, 2); // the request of side 1, then the playback flag: both announced though false
}

TEST_F(SoloTalkback, AnySoloFollowsTwoSolos)
{
    StreamMix& stream = rig->GetStreamMix();
    EXPECT_FALSE(stream.anySolo.Get());
    Stream(kDeviceChannel3).solo.Set(true);
    Stream(kSoundsChannel).solo.Set(true);
    EXPECT_TRUE(stream.anySolo.Get());
    Stream(kDeviceChannel3).solo.Set(false);
    EXPECT_TRUE(stream.anySolo.Get());
    Stream(kSoundsChannel).solo.Set(false);
    EXPECT_FALSE(stream.anySolo.Get());

    // With nothing soloed the solo bus stays flagged silent.
    rig.Settle();
    EXPECT_TRUE(stream.soloBus.hasBeenCleared());
    EXPECT_FALSE(stream.IsAnySolo());
}

TEST_F(SoloTalkback, MuteLeavesTheSoloContribution)
{
    Stream(kVirtualChannel1).solo.Set(true);
    Stream(kVirtualChannel1).level.Set(0.5f);
    Stream(kVirtualChannel1).mute.Set(true);
    rig.Settle();
    EXPECT_NEAR(SoloBus(), 8.0f, kTolerance);
    EXPECT_NEAR(rig.Out(kStream), kAllChannels - 16.0f, kTolerance);
}

TEST_F(SoloTalkback, BackChannelTakesTheMicrophonesOffTheStream)
{
    rig.Settle();
    rig.mixerPads.backChannel.Set(true);
    rig.Settle(3); // 192 samples, one time constant of the 4 ms crossfade
    const float nonDevice = 16.0f + 32.0f + 64.0f;
    const float moved = (kAllChannels - rig.Out(kStream)) / (kAllChannels - nonDevice);
    EXPECT_NEAR(moved, 0.632f, 0.02f);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kStream), nonDevice, kTolerance);
    // Only the stream output: the mix itself and the virtual returns keep the microphones.
    EXPECT_NEAR(MixerRig::Last(rig->GetStreamMix().output), kAllChannels, kTolerance);
    EXPECT_NEAR(rig.Out(kVirtual1), kAllChannels - 16.0f, kTolerance);

    rig.mixerPads.backChannel.Set(false);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kStream), kAllChannels, kTolerance);
}
