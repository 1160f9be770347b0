// What reaches each output: the routing table with levels, mutes, solo, censor, playback and trash talk.

#include "mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

using namespace plexo::test;

namespace {

/** Every output pair and the recorder's mix track, with what it is expected to carry. */
struct Expected
{
    float headphones[4];
    float virtual1, virtual2, stream, monitor, recorder;
};

void ExpectOutputs(MixerRig& rig, const Expected& e, const char* what)
{
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(rig.Out(kHeadphone0 + k, c), e.headphones[k], kTolerance) << what << " headphones " << k;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR(rig.Out(kVirtual1, c), e.virtual1, kTolerance) << what << " virtual 1";
        EXPECT_NEAR(rig.Out(kVirtual2, c), e.virtual2, kTolerance) << what << " virtual 2";
        EXPECT_NEAR(rig.Out(kStream, c), e.stream, kTolerance) << what << " stream";
        EXPECT_NEAR(rig.Out(kMonitor, c), e.monitor, kTolerance) << what << " monitor";
        EXPECT_NEAR(MixerRig::Last(rig->recorderMixBuffer, c), e.recorder, kTolerance) << what << " recorder";
    }
}

struct MixerRouting : ::testing::Test
{
    MixerRouting() { rig.FeedChannelDC(); }
    MixerRig rig;
};

} // namespace

TEST_F(MixerRouting, EveryOutputCarriesItsMix)
{
    rig.Settle();
    const float all = kAllChannels;
    ExpectOutputs(rig, { { all, all, all, all }, all - 16, all - 32, all, all, all }, "defaults");

    // Each mix m gets the sounds at level m/8 and, for odd m, device channel 1 muted; the stream mix loses
    // device channel 4.
    for (int m = 1; m <= 6; ++m)
    {
        rig.Strip(m, kSoundsChannel).level.Set(static_cast<float>(m) / 8.0f);
        if (m % 2 == 1)
            rig.Strip(m, kDeviceChannel1).mute.Set(true);
    }
    rig.Strip(0, kDeviceChannel4).mute.Set(true);
    rig.Settle();
    auto mix = [](int m) { return kAllChannels - 64.0f + 8.0f * static_cast<float>(m) - (m % 2 == 1 ? 1.0f : 0.0f); };
    ExpectOutputs(rig, { { mix(1), mix(2), mix(3), mix(4) }, 119 - 16, 119 - 32, 119, mix(6), mix(5) }, "levels");

    // The session's selections move headphone pair 0 and the monitor.
    rig->secondRouteMix.Set(kMix3);
    rig->thirdRouteMix.Set(kMix2);
    rig.Settle(2);
    ExpectOutputs(rig, { { mix(3), mix(2), mix(3), mix(4) }, 119 - 16, 119 - 32, 119, mix(2), mix(5) }, "routes");

    // Headphone and monitor mutes act on their own pair only.
    rig->headphoneMute.Set(true);
    rig->monitorMute.Set(true);
    rig.Settle();
    ExpectOutputs(rig, { { 0, mix(2), mix(3), mix(4) }, 119 - 16, 119 - 32, 119, 0, mix(5) }, "output mutes");
}

TEST_F(MixerRouting, SoloFollowsTheMonitorRouteOnMix1Only)
{
    rig->thirdRouteMix.Set(kMix6);
    rig.Strip(0, kVirtualChannel2).solo.Set(true);
    rig.Strip(0, kVirtualChannel2).level.Set(0.5f);
    rig.Settle();
    // Headphone pair 0 hears the solo bus (no own channel to take out); the monitor keeps Mix 6.
    EXPECT_NEAR(rig.Out(kHeadphone0), 16.0f, kTolerance);
    EXPECT_NEAR(rig.Out(kMonitor), kAllChannels, kTolerance);
    EXPECT_NEAR(rig.Out(kHeadphone1), kAllChannels, kTolerance);

    rig->thirdRouteMix.Set(kMix1);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kMonitor), 16.0f, kTolerance);

    rig.Strip(0, kVirtualChannel2).solo.Set(false);
    rig.Settle();
    EXPECT_NEAR(rig.Out(kMonitor), kAllChannels, kTolerance);
    EXPECT_NEAR(rig.Out(kHeadphone0), kAllChannels, kTolerance);
}

TEST_F(MixerRouting, CensorSwitchesEveryPairWithinEightSamples)
{
    rig.Settle();
    rig.censorLevel = 0.5f;
    rig.mixerPads.censor.Set(true);
    rig.Block();
    auto expectNear = [&](float value, float from, const char* what) {
        EXPECT_LE(std::abs(value - rig.censorLevel), 1e-3f * std::abs(from - rig.censorLevel)) << what;
    };
    for (int p = 0; p < kNumOutputPairs; ++p)
    {
        const float from = p == kVirtual1 ? kAllChannels - 16 : (p == kVirtual2 ? kAllChannels - 32 : kAllChannels);
        for (int c = 0; c < 2; ++c)
            expectNear(rig.Out(p, c, 7), from, "censor on");
    }
    expectNear(rig->recorderMixBuffer.getSample(0, 7), kAllChannels, "recorder");

    rig.mixerPads.censor.Set(false);
    rig.Block();
    for (int p : { kHeadphone0, kStream, kMonitor })
        EXPECT_NEAR(rig.Out(p, 0, 7), kAllChannels, 1e-3f * kAllChannels) << p;
    EXPECT_NEAR(rig.Out(kVirtual1, 1, 7), kAllChannels - 16, 1e-3f * kAllChannels);
}

TEST_F(MixerRouting, PlaybackReplacesHeadphonesAndMonitorOnly)
{
    rig.Settle();
    rig.playerLevel = 0.25f;
    rig->playbackToOutputs.Set(true);
    rig.Settle(3); // 192 samples: one time constant of the 4 ms crossfade
    for (int p : { kHeadphone0, kHeadphone1, kHeadphone2, kHeadphone3, kMonitor })
    {
        const float moved = (kAllChannels - rig.Out(p)) / (kAllChannels - rig.playerLevel);
        EXPECT_NEAR(moved, 0.632f, 0.02f) << p;
    }
    EXPECT_NEAR(rig.Out(kStream), kAllChannels, kTolerance);
    EXPECT_NEAR(rig.Out(kVirtual1), kAllChannels - 16, kTolerance);
    EXPECT_NEAR(rig.Out(kVirtual2), kAllChannels - 32, kTolerance);
    EXPECT_NEAR(MixerRig::Last(rig->recorderMixBuffer), kAllChannels, kTolerance);

    rig.Settle();
    for (int p : { kHeadphone0, kHeadphone3, kMonitor })
        EXPECT_NEAR(rig.Out(p), rig.playerLevel, kTolerance) << p;
}

TEST_F(MixerRouting, TrashTalkMutesTheVirtualOutputsOnly)
{
    rig.mixerPads.trashTalk.Set(true);
    rig.Settle();
    const float all = kAllChannels;
    ExpectOutputs(rig, { { all, all, all, all }, 0, 0, all, all, all }, "trash talk");
    rig.mixerPads.trashTalk.Set(false);
    rig.Settle();
    ExpectOutputs(rig, { { all, all, all, all }, all - 16, all - 32, all, all, all }, "after trash talk");
}

TEST_F(MixerRouting, MetersFollowTheMeteredMixOrTheStrip)
{
    rig.Strip(0, kVirtualChannel1).level.Set(0.5f);
    rig.Settle();
    Mixer& m = *rig;
    auto& cells = m.channelMeters.at(kVirtualChannel1);
    for (Meter* cell : { &cells[0], &cells[1], &m.masterMeter[0] })
    {
        cell->peak.store(0.0f);
        cell->level.store(0.0f);
    }
    rig.Block();
    EXPECT_NEAR(cells[0].GetPeak(), 8.0f, kTolerance);
    EXPECT_NEAR(cells[1].GetLevel(), 8.0f, kTolerance);
    EXPECT_NEAR(m.masterMeter[0].GetPeak(), kAllChannels - 8.0f, kTolerance);

    // The strip's own output, whatever its level in the mix.
    m.meterSources[kVirtualChannel1].store(0);
    rig.Block();
    EXPECT_NEAR(cells[0].GetPeak(), 16.0f, kTolerance);

    // Followers fall from there by the per-sample decay factors.
    rig.SetSlot(kInputVirtual1Left, 0.0f);
    rig.SetSlot(kInputVirtual1Right, 0.0f);
    rig.Settle();
    const float slowBefore = cells[0].GetPeak();
    const float fastBefore = cells[0].GetLevel();
    rig.Block();
    EXPECT_NEAR(cells[0].GetPeak(), slowBefore * std::pow(0.99995202f, 64.0f), 1e-4f * slowBefore);
    EXPECT_NEAR(cells[0].GetLevel(), fastBefore * std::pow(0.99992806f, 64.0f), 1e-4f * fastBefore);

    rig.playerLevel = 0.75f;
    m.playbackToOutputs.Set(true);
    m.masterMeter[0].peak.store(0.0f);
    rig.Block();
    EXPECT_FLOAT_EQ(m.masterMeter[0].GetPeak(), 0.75f);
}

// The master meter's sources in their order: the player while playing back, else the censor sound while a
// censor pad is active, else the metered mix.
TEST(MasterMeterCensor, ShowsTheCensorSoundWhileCensoringAndThePlayerOverIt)
{
    MixerRig rig;
    rig.FeedChannelDC();
    rig.censorLevel = 0.3f;
    rig.playerLevel = 0.75f;
    Mixer& m = *rig;
    const auto peakOfNextBlock = [&] {
        m.masterMeter[0].peak.store(0.0f);
        m.masterMeter[1].peak.store(0.0f);
        rig.Block();
        return std::pair { m.masterMeter[0].GetPeak(), m.masterMeter[1].GetPeak() };
    };
    rig.Settle();
    const auto mix = peakOfNextBlock();
    ASSERT_GT(mix.first, 1.0f) << "the metered mix, far above the censor sound";

    rig.mixerPads.censor.Set(true);
    EXPECT_FLOAT_EQ(peakOfNextBlock().first, 0.3f);
    EXPECT_FLOAT_EQ(peakOfNextBlock().second, 0.3f);

    m.playbackToOutputs.Set(true); // the recordings view wins over the censor
    EXPECT_FLOAT_EQ(peakOfNextBlock().first, 0.75f);
    m.playbackToOutputs.Set(false);

    rig.mixerPads.censor.Set(false);
    EXPECT_NEAR(peakOfNextBlock().first, mix.first, kTolerance);
}
