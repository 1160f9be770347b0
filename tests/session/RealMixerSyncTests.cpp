// The session on the real mixer, through the adapter: what the session pushes reaches the mixer's bus
// strips, stream solos, input strips and route properties, as the audio thread reads them.

#include "MixerSessionFixture.h"
#include "audio/dsp/SendEffects.h"
#include "mixer/MixerNeighbours.h"
#include "session/MixerSessionAdapter.h"

#include <cmath>

namespace plexo::test {

class RealMixerSync : public MixerSessionTest
{
protected:
    RealMixerSync() : real(neighbours.MakeMixer()), adapter(*real) {}
    ~RealMixerSync() override { session.reset(); }

    TaloPlexoSession& MakeReal() { return Make(adapter); }

    StereoChannelStrip& BusStrip(int mix, MixerChannelTypePlexo t)
    {
        auto* strip = real->buses.at(MixTypePlexo(mix))->FindStrip(t);
        EXPECT_NE(strip, nullptr);
        return *strip;
    }

    MixerNeighbours neighbours { 64 };
    std::unique_ptr<Mixer> real;
    MixerSessionAdapter adapter;
};

TEST_F(RealMixerSync, LevelsReachTheSourcesStripInTheRightBus)
{
    MakeReal();
    struct Case
    {
        MixerChannelTypePlexo t;
        int mix;
        float db;
        float gain;
    };
    const Case cases[] = { { kDeviceChannel1, 3, -6.0f, 0.50118723f },  { kDeviceChannel4, 0, 0.0f, 1.0f },
                           { kVirtualChannel1, 6, 12.0f, 1.9952623f },  { kVirtualChannel2, 1, -20.0f, 0.1f },
                           { kSoundsChannel, 2, -80.0f, 0.001f } };
    for (const auto& c : cases)
    {
        TaloPlexoSession::Channel* channel = &session->soundsChannel;
        if (c.t == kVirtualChannel1 || c.t == kVirtualChannel2)
            channel = &session->virtualChannels[size_t(c.t - kVirtualChannel1)];
        else if (IsDeviceChannel(c.t))
            channel = &session->audioDeviceChannels[size_t(c.t)];
        const float neighbour = BusStrip((c.mix + 1) % 7, c.t).GetLevelValue();
        channel->mixes[size_t(c.mix)].outputLevelDB.Set(c.db);
        EXPECT_NEAR(BusStrip(c.mix, c.t).level.Get(), c.gain, 1e-5f) << int(c.t) << " in mix " << c.mix;
        EXPECT_NEAR(BusStrip(c.mix, c.t).GetLevelValue(), c.gain, 1e-5f);
        EXPECT_EQ(BusStrip((c.mix + 1) % 7, c.t).GetLevelValue(), neighbour) << "another bus moved";
    }
}

TEST_F(RealMixerSync, MutesAndDisablesReachTheBusStrip)
{
    MakeReal();
    auto& v = session->virtualChannels[1];
    v.mixes[2].mute.Set(true);
    EXPECT_TRUE(BusStrip(2, kVirtualChannel2).GetMuteValue());
    EXPECT_FALSE(BusStrip(3, kVirtualChannel2).GetMuteValue());
    v.mixes[2].mute.Set(false);
    EXPECT_FALSE(BusStrip(2, kVirtualChannel2).GetMuteValue());
    v.mixes[5].disabled.Set(true);
    EXPECT_TRUE(BusStrip(5, kVirtualChannel2).GetMuteValue());

    // A device channel without a device is muted in all seven buses; bound, it follows its mixes.
    for (int m = 0; m < kNumMixes; ++m)
        EXPECT_TRUE(BusStrip(m, kDeviceChannel2).GetMuteValue()) << m;
    Assign(1, CUID(7, 18), -1);
    for (int m = 0; m < kNumMixes; ++m)
        EXPECT_FALSE(BusStrip(m, kDeviceChannel2).GetMuteValue()) << m;
}

TEST_F(RealMixerSync, SolosReachTheStreamMixAndComeBackAsSoloActive)
{
    MakeReal();
    session->virtualChannels[0].solo.Set(true);
    EXPECT_TRUE(BusStrip(kStreamMix, kVirtualChannel1).GetSoloValue());
    EXPECT_TRUE(real->GetStreamMix().anySolo.Get());
    EXPECT_TRUE(session->soloActive.Get());
    session->virtualChannels[0].solo.Set(false);
    EXPECT_FALSE(real->GetStreamMix().anySolo.Get());
    EXPECT_FALSE(session->soloActive.Get());

    // A solo switched on the mixer's strip is seen too.
    BusStrip(kStreamMix, kSoundsChannel).solo.Set(true);
    EXPECT_TRUE(session->soloActive.Get());
}

TEST_F(RealMixerSync, InputGainReachesTheInputStrip)
{
    MakeReal();
    auto& v = session->virtualChannels[0];
    v.inputLevelDB.Set(-6.0f); // no source bound: the mixer keeps its gain
    EXPECT_EQ(real->FindChannel(kVirtualChannel1)->inputGain.Get(), 1.0f);
    v.uid.Set(CUID(4, 0));
    EXPECT_NEAR(real->FindChannel(kVirtualChannel1)->inputGain.Get(), 0.50118723f, 1e-5f);

    // A maker device without gain control of its own: the mixer applies the level.
    auto& c = Assign(2, CUID(9, 18), -1);
    c.inputLevelDB.Set(6.0f);
    EXPECT_NEAR(real->FindChannel(kDeviceChannel3)->inputGain.Get(), 1.9952623f, 1e-5f);
}

TEST_F(RealMixerSync, DirectMonitorFollowsTheHeadphoneMixAndTheVoiceChain)
{
    MakeReal();
    // An Embrelo's two inputs on slots 0 and 1; its headphone output 0 follows mix 1.
    auto& record = PlugRecord(15, "E1");
    auto& first = Assign(0, CUID(record.uid.commsUID, 15, 1), 0);
    Assign(1, CUID(record.uid.commsUID, 15, 2), -1);
    session->RefreshMainHeadphoneOutput();
    EXPECT_TRUE(real->FindChannel(kDeviceChannel1)->IsDirectlyMonitored());
    EXPECT_TRUE(real->FindChannel(kDeviceChannel2)->IsDirectlyMonitored());

    // An altered voice on the second input keeps it out of the device's own monitoring.
    ASSERT_EQ(adapter.VoiceUnaltered(kDeviceChannel2),
              &dynamic_cast<SendEffects&>(*real->FindChannel(kDeviceChannel2)->effects).voiceUnaltered);
    real->sendEffectsInfos[kDeviceChannel2].pitchShift.on.Set(true);
    EXPECT_FALSE(adapter.VoiceUnaltered(kDeviceChannel2)->Get());
    session->RefreshMainHeadphoneOutput();
    EXPECT_TRUE(real->FindChannel(kDeviceChannel1)->IsDirectlyMonitored());
    EXPECT_FALSE(real->FindChannel(kDeviceChannel2)->IsDirectlyMonitored());

    first.mixes[1].mute.Set(true);
    EXPECT_FALSE(real->FindChannel(kDeviceChannel1)->IsDirectlyMonitored());

    // Strips without a voice chain, and types without a strip, have no flag.
    EXPECT_EQ(adapter.VoiceUnaltered(kSoundsChannel), nullptr);
    EXPECT_EQ(adapter.VoiceUnaltered(kStreamOutput), nullptr);
    EXPECT_EQ(adapter.DirectMonitor(kStreamOutput), nullptr);
    EXPECT_EQ(adapter.MixLevel(MixTypePlexo(7), kDeviceChannel1), nullptr);
    EXPECT_FALSE(adapter.HasBus(MixTypePlexo(-1)));
}

TEST_F(RealMixerSync, RoutesAndOutputMutesAreJoinedBothWaysUntilTeardown)
{
    real->firstRouteMix.Set(kMix3);
    real->secondRouteMix.Set(kMix5);
    real->thirdRouteMix.Set(kMix2);
    real->headphoneMute.Set(true);
    real->monitorMute.Set(true);
    MakeReal();
    EXPECT_EQ(real->firstRouteMix.Get(), kStreamMix);
    EXPECT_EQ(real->secondRouteMix.Get(), kMix1);
    EXPECT_EQ(real->thirdRouteMix.Get(), kMix6);
    EXPECT_FALSE(real->headphoneMute.Get());
    EXPECT_FALSE(real->monitorMute.Get());
    EXPECT_EQ(real->firstRouteBus.load(), &real->GetStreamMix());

    real->firstRouteMix.Set(kMix4);
    EXPECT_EQ(session->selectedMix.Get(), kMix4);
    EXPECT_EQ(session->audioDeviceChannels[0].currentMixIndex, 4u);
    session->headphoneMix.Set(kMix2);
    EXPECT_EQ(real->secondRouteBus.load(), &real->GetMix(2));
    session->monitorMute.Set(true);
    EXPECT_TRUE(real->monitorMute.Get());
    real->headphoneMute.Set(true);
    EXPECT_TRUE(session->headphoneMute.Get());

    // The recordings view switches the mixer's outputs to the recordings player.
    uiMode.Set(kRecordingsView);
    EXPECT_TRUE(real->playbackToOutputs.Get());
    uiMode.Set(kMixerView);
    EXPECT_FALSE(real->playbackToOutputs.Get());

    session.reset();
    real->firstRouteMix.Set(kMix6);
    real->headphoneMute.Set(false);
    EXPECT_EQ(real->firstRouteMix.Get(), kMix6);
}

} // namespace plexo::test
