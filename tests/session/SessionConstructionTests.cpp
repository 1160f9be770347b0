/*
 * Checks the state a new session starts in, how it joins itself to the mixer, and that its
 * destruction cuts every tie tested here. Make() builds the session on the fixture's mixer, so
 * values set on the mixer beforehand show which side wins at construction. Afterwards the tests
 * change one side and read the other. Resetting the session pointer ends the joint state, after
 * which mixer and settings must change without touching it.
 */
#include "MixerSessionFixture.h"
#include "MessageLoop.h"

namespace plexo::test {

using SessionConstruction = MixerSessionTest;

TEST_F(SessionConstruction, DefaultState)
{
    auto& s = Make();
    // Only the first four elements are real device channels, whose type equals their index. The
    // element at index 4 is the fallback checked further down, with type kStreamOutput.
    for (int k = 0; k < 4; ++k)
    {
        const auto& c = s.audioDeviceChannels[size_t(k)];
        EXPECT_EQ(c.uid.Get(), EmptyChannelUID());
        EXPECT_EQ(c.mixerChannelType, k);
        EXPECT_EQ(c.inputLevelDB.Get(), 0.0f);
        EXPECT_EQ(c.gainMinDB, -12.0f);
        EXPECT_EQ(c.gainMaxDB, 12.0f);
        EXPECT_EQ(c.compressor.Get().enabled, 1);
        EXPECT_EQ(c.noiseGate.Get().enabled, 0);
        EXPECT_EQ(c.sheenex.Get().enabled, 1);
        EXPECT_EQ(c.bassolo.Get().enabled, 1);
    }
    const char* names[] = { "SYSTEM", "VIRTUAL" };
    for (int i = 0; i < 2; ++i)
    {
        const auto& v = s.virtualChannels[size_t(i)];
        EXPECT_EQ(v.name.Get(), names[i]);
        // Virtual channel types follow the four device channels, so the two are 4 and 5; index 2
        // is again a fallback.
        EXPECT_EQ(v.mixerChannelType, 4 + i);
        EXPECT_TRUE(v.stereo.Get());
        EXPECT_EQ(v.inputLevelDB.Get(), -12.0f);
        EXPECT_EQ(v.gainMinDB, -24.0f);
        EXPECT_EQ(v.gainMaxDB, 0.0f);
    }
    EXPECT_EQ(s.soundsChannel.uid.Get(), CUID(8, 0, 1));
    EXPECT_EQ(s.soundsChannel.name.Get(), "SOUNDS");
    EXPECT_EQ(s.soundsChannel.colour.Get().getARGB(), 0xFF9EFF00u);
    EXPECT_EQ(s.soundsChannel.mixerChannelType, kSoundsChannel);
    EXPECT_EQ(s.audioDeviceChannels[4].mixerChannelType, kStreamOutput);
    EXPECT_EQ(s.virtualChannels[2].mixerChannelType, kStreamOutput);
    EXPECT_EQ(s.selectedMix.Get(), kStreamMix);
    EXPECT_EQ(s.headphoneMix.Get(), kMix1);
    EXPECT_EQ(s.monitorMix.Get(), kMix6);
    EXPECT_FALSE(s.soloActive.Get());
    EXPECT_EQ(s.numTotalRecordings.Get(), 0u);
    EXPECT_FALSE(s.IsBindingTimerRunning());

    // Unconnected device channels are muted in every bus from the start; the sounds channel is not.
    for (int m = 0; m < 7; ++m)
    {
        EXPECT_TRUE(mixer.Find(MixTypePlexo(m), kDeviceChannel2)->mute.Get());
        EXPECT_FALSE(mixer.Find(MixTypePlexo(m), kSoundsChannel)->mute.Get());
    }
}

TEST_F(SessionConstruction, MixerRoutesAndMutesAreJoinedUntilTeardown)
{
    // These values differ from the session's defaults on purpose: the session must overwrite them
    // when it joins, so kMix4 on the first route becomes kStreamMix and both mutes are cleared.
    mixer.firstRouteMix.Set(kMix4);
    mixer.secondRouteMix.Set(kMix3);
    mixer.thirdRouteMix.Set(kMix2);
    mixer.headphoneMute.Set(true);
    mixer.monitorMute.Set(true);
    auto& s = Make();
    EXPECT_EQ(mixer.firstRouteMix.Get(), kStreamMix);
    EXPECT_EQ(mixer.secondRouteMix.Get(), kMix1);
    EXPECT_EQ(mixer.thirdRouteMix.Get(), kMix6);
    EXPECT_FALSE(mixer.headphoneMute.Get());
    EXPECT_FALSE(mixer.monitorMute.Get());

    // The level is stored in mix 2 before that mix is selected. It shows in currentMix only if the
    // mixer's route change travels through selectedMix to the channel.
    s.virtualChannels[0].mixes[2].outputLevelDB.Set(-6.0f);
    mixer.firstRouteMix.Set(kMix2);
    EXPECT_EQ(s.selectedMix.Get(), kMix2);
    EXPECT_EQ(s.virtualChannels[0].currentMix.outputLevelDB.Get(), -6.0f);
    s.monitorMute.Set(true);
    EXPECT_TRUE(mixer.monitorMute.Get());

    session.reset();
    // With the session gone, nothing may write its own selection back, so kMix5 has to stay.
    mixer.firstRouteMix.Set(kMix5);
    mixer.headphoneMute.Set(true);
    EXPECT_EQ(mixer.firstRouteMix.Get(), kMix5);
}

TEST_F(SessionConstruction, StartupDeviceListCheckOnlyForReceiversAndEmbrelo)
{
    struct Case
    {
        std::uint16_t product;
        int rebuilds;
    };
    // Product 35 causes one rebuild of the device list during construction and product 76 none.
    // Neither may leave channels waiting to be bound or the timer running.
    for (const auto& c : { Case { 35, 1 }, Case { 76, 0 } })
    {
        auto device = Plug(c.product, "P" + std::to_string(c.product));
        auto& s = Make();
        EXPECT_EQ(s.DeviceListRebuilds(), c.rebuilds) << c.product;
        EXPECT_TRUE(s.channelsToBind.empty());
        EXPECT_FALSE(s.IsBindingTimerRunning());
        // The session goes before the device is unplugged, and the unplug leaves the rig free of
        // this product for the next case.
        session.reset();
        rig.Unplug(device);
    }
}

TEST_F(SessionConstruction, FallbackChannelsMoveNothing)
{
    auto& s = Make();
    const float before = 1.0f;
    // Indices 4 and 2 are the fallback elements. Writing to them must reach no strip, so every
    // strip keeps its solo off and its kMix1 level at 1.0.
    s.audioDeviceChannels[4].mixes[1].outputLevelDB.Set(-20.0f);
    s.audioDeviceChannels[4].solo.Set(true);
    s.virtualChannels[2].mixes[1].mute.Set(true);
    s.virtualChannels[2].inputLevelDB.Set(-3.0f);
    for (auto t : kStripChannels)
    {
        EXPECT_EQ(mixer.FindStrip(t)->solo.Get(), false);
        EXPECT_EQ(mixer.Find(kMix1, t)->level.Get(), before);
    }
    EXPECT_FALSE(mixer.Find(kMix1, kVirtualChannel1)->mute.Get());
}

TEST_F(SessionConstruction, ChannelValuesReachTheMixer)
{
    auto& s = Make();
    s.virtualChannels[1].mixes[3].outputLevelDB.Set(-20.0f);
    // Decibels become a linear gain: 10^(-20 / 20) = 0.1.
    EXPECT_NEAR(mixer.Find(kMix3, kVirtualChannel2)->level.Get(), 0.1f, 1e-6f);
    // The gain has a floor at -60 dB: -100 dB would give 0.00001, but the mixer must receive
    // 10^(-60 / 20) = 0.001.
    s.soundsChannel.mixes[2].outputLevelDB.Set(-100.0f);
    EXPECT_NEAR(mixer.Find(kMix2, kSoundsChannel)->level.Get(), 0.001f, 1e-7f);
    s.soundsChannel.solo.Set(true);
    EXPECT_TRUE(mixer.FindStrip(kSoundsChannel)->solo.Get());
    EXPECT_TRUE(s.soloActive.Get());
    // The mixer sees a disabled mix as a mute in that bus, although the channel's own mute was not
    // set.
    s.virtualChannels[0].mixes[5].disabled.Set(true);
    EXPECT_TRUE(mixer.Find(kMix5, kVirtualChannel1)->mute.Get());
}

TEST_F(SessionConstruction, LayoutAndAudioDeviceChangesReemitSessionChanged)
{
    auto& s = Make();
    int saves = 0;
    sigslot::scoped_connection c = s.SessionChanged.connect([&] { ++saves; });
    s.LayoutChanged();
    s.AudioDevicesChanged();
    // One for each of the two calls above.
    EXPECT_EQ(saves, 2);
}

TEST_F(SessionConstruction, NothingRunsAfterTeardown)
{
    auto& s = Make();
    s.audioDeviceChannels[0].headphoneIndex.Set(0);
    mixer.FindStrip(kDeviceChannel1)->voiceUnaltered.Set(false); // posts a refresh
    padsFade.Set(true);                                            // and another
    // Destroys the session while both refreshes are still queued; running the message loop
    // afterwards must not let them reach the freed object.
    session.reset();
    plexo::test::RunMessageLoopFor(10);
    // Each of these sources outlives the session, so a slot left connected would now run on a
    // destroyed object.
    uiMode.Set(kRecordingsView);
    asleep.Set(true);
    asleep.Set(false);
    monitorMixSetting.Set(1);
    mixer.FindStrip(kSoundsChannel)->solo.Set(true);
    mixer.FindStrip(kDeviceChannel1)->voiceUnaltered.Set(true);
    plexo::test::RunMessageLoopFor(10);
    // Nothing of the session is attached any more.
    EXPECT_EQ(uiMode.Changed.slot_count(), 0u);
    EXPECT_EQ(asleep.Changed.slot_count(), 0u);
    EXPECT_EQ(padsFade.Changed.slot_count(), 0u);
    EXPECT_EQ(monitorMixSetting.Changed.slot_count(), 0u);
}

} // namespace plexo::test
