/*
 * Checks how a channel's level, mute, solo and gain settings in the session reach two places: the
 * record of the device, with its headphone level byte, monitoring switch and gain, and the inputs
 * and strips of the mixer. Most tests call Mic for a session with one microphone in slot 0, change
 * session properties and read both sides. Tests that loop over cases drop the session at the end
 * of each round, so no setting carries over to the next one.
 */
#include "MixerSessionFixture.h"

namespace plexo::test {

class HeadphoneSync : public MixerSessionTest
{
protected:
    /** A microphone of `type` on slot 0 whose headphone output 0 follows mix 1. */
    Session::Device& Mic(int type)
    {
        // The session has to exist before a record is plugged, and the record's id is needed to
        // fill the slot. The serial keeps counting within a test, so a loop gets M1, M2 and so on.
        Make();
        auto& record = PlugRecord(type, "M" + std::to_string(++serial));
        Assign(0, CUID(record.uid.commsUID, type), 0);
        return record;
    }
    int serial = 0;
};

TEST_F(HeadphoneSync, LevelBytes)
{
    struct Case
    {
        int type;
        float db;
        int byte;
    };
    // The bytes fit a straight line from -60 dB to the top of the range. With a top of 6 dB, 0 dB
    // gives 60 / 66 * 100 = 90.9, so 91. Type 23 tops out at 0 dB, so -30 dB gives 30 / 60 * 100 =
    // 50. A level below -60 dB is held at 0.
    const Case cases[] = { { 15, 6.0f, 100 }, { 15, 0.0f, 91 }, { 15, -60.0f, 0 }, { 22, -80.0f, 0 },
                           { 18, 6.0f, 100 }, { 23, 0.0f, 100 }, { 23, -30.0f, 50 } };
    for (const auto& c : cases)
    {
        auto& record = Mic(c.type);
        // Sets a different value first, so the second Set is a real change even if the channel
        // already stood at the wanted level.
        session->audioDeviceChannels[0].mixes[1].outputLevelDB.Set(c.db - 1.0f);
        session->audioDeviceChannels[0].mixes[1].outputLevelDB.Set(c.db);
        EXPECT_EQ(int(record.inputControl.level.Get()), c.byte) << c.type << " " << c.db;
        session.reset();
    }
}

TEST_F(HeadphoneSync, MutedOrDisabledSendsZeroWhileTheMixerKeepsItsLevel)
{
    auto& record = Mic(15);
    auto& c = session->audioDeviceChannels[0];
    c.mixes[1].outputLevelDB.Set(-6.0f);
    const float level = mixer.Find(kMix1, kDeviceChannel1)->level.Get();
    c.mixes[1].mute.Set(true);
    // Moves the level while muted: the device must stay at 0, while the mixer takes the new level
    // and relies on its mute flag for silence.
    c.mixes[1].outputLevelDB.Set(-5.0f);
    EXPECT_EQ(record.inputControl.level.Get(), 0);
    EXPECT_TRUE(mixer.Find(kMix1, kDeviceChannel1)->mute.Get());
    EXPECT_NE(mixer.Find(kMix1, kDeviceChannel1)->level.Get(), level); // the mixer still follows the level
    // The mute is lifted before the channel is disabled, so the zero below is owed to the disabled
    // flag alone.
    c.mixes[1].mute.Set(false);
    c.mixes[1].disabled.Set(true);
    c.mixes[1].outputLevelDB.Set(0.0f);
    EXPECT_EQ(record.inputControl.level.Get(), 0);
    EXPECT_TRUE(mixer.Find(kMix1, kDeviceChannel1)->mute.Get());
}

TEST_F(HeadphoneSync, LevelInAMixNoOutputFollowsOnlyMovesTheMixer)
{
    auto& record = Mic(15);
    session->audioDeviceChannels[0].mixes[1].outputLevelDB.Set(-12.0f);
    const auto byte = record.inputControl.level.Get();
    session->audioDeviceChannels[0].mixes[5].outputLevelDB.Set(6.0f);
    EXPECT_EQ(record.inputControl.level.Get(), byte);
    // The mixer holds a linear factor: 6 dB is 10^(6/20), about 1.995.
    EXPECT_NEAR(mixer.Find(kMix5, kDeviceChannel1)->level.Get(), std::pow(10.0f, 6.0f / 20.0f), 1e-5f);
}

TEST_F(HeadphoneSync, SoloMakesOutputZeroFollowTheStreamMix)
{
    auto& record = Mic(15);
    session->virtualChannels[0].solo.Set(true);
    EXPECT_TRUE(session->soloActive.Get());
    session->audioDeviceChannels[0].mixes[0].outputLevelDB.Set(6.0f);
    EXPECT_EQ(record.inputControl.level.Get(), 100);
    // At -60 dB mix 1 would give byte 0 if output 0 still followed it; staying at 100 shows that
    // mix 0 is in charge during solo.
    session->audioDeviceChannels[0].mixes[1].outputLevelDB.Set(-60.0f);
    EXPECT_EQ(record.inputControl.level.Get(), 100);
}

TEST_F(HeadphoneSync, RecordingsViewSwitchesMonitoringOffExceptMutedInputMuteDevices)
{
    struct Case
    {
        int type;
        bool muted;
        bool on;
    };
    // Monitoring stays on only where the input is muted and the type is 17, 20, 22 or 23. Type 18
    // muted and type 23 unmuted show that neither condition is enough alone.
    const Case cases[] = { { 15, false, false }, { 15, true, false }, { 17, true, true }, { 20, true, true },
                           { 22, true, true },   { 23, true, true },  { 23, false, false }, { 18, true, false } };
    for (const auto& c : cases)
    {
        auto& record = Mic(c.type);
        session->audioDeviceChannels[0].mixes[1].mute.Set(c.muted);
        uiMode.Set(kRecordingsView);
        EXPECT_EQ(record.inputControl.levelEnabled.Get(), c.on) << c.type;
        EXPECT_TRUE(mixer.recordingsViewActive);
        session.reset();
        // The view setting outlives the session, so it is put back for the next case to start in
        // the mixer view.
        uiMode.Set(kMixerView);
    }
}

TEST_F(HeadphoneSync, UnavailableChannelsAreMutedInEveryBus)
{
    Mic(15);
    auto& c = session->audioDeviceChannels[0];
    // The channel starts unmuted in the seven mixes, so the mutes found later come from the flags
    // set below.
    for (int m = 0; m < 7; ++m)
        EXPECT_FALSE(mixer.Find(MixTypePlexo(m), kDeviceChannel1)->mute.Get());
    c.updateRequired.Set(true);
    for (int m = 0; m < 7; ++m)
        session->UpdateMixSourceMute(kDeviceChannel1, m);
    for (int m = 0; m < 7; ++m)
        EXPECT_TRUE(mixer.Find(MixTypePlexo(m), kDeviceChannel1)->mute.Get()) << m;
    // Cleared so that the lost connection is the only reason left for the mute.
    c.updateRequired.Set(false);
    c.connected.Set(false);
    for (int m = 0; m < 7; ++m)
    {
        session->UpdateMixSourceMute(kDeviceChannel1, m);
        EXPECT_TRUE(mixer.Find(MixTypePlexo(m), kDeviceChannel1)->mute.Get()) << m;
    }
}

TEST_F(HeadphoneSync, HardwareGainGoesToTheDevice)
{
    auto& record = Mic(15);
    record.inputGain.hasGainControl.Set(true);
    session->audioDeviceChannels[0].inputLevelDB.Set(-6.0f);
    // When the device has its own gain control the strip stays at unity and the -6 dB goes to the
    // device, so the gain is not applied twice. Without that control the strip takes it: -20 dB is
    // a factor of 0.1.
    EXPECT_EQ(mixer.FindStrip(kDeviceChannel1)->inputGain, 1.0f);
    EXPECT_EQ(record.inputGain.gainDB.Get(), -6.0f);
    record.inputGain.hasGainControl.Set(false);
    session->audioDeviceChannels[0].inputLevelDB.Set(-20.0f);
    EXPECT_NEAR(mixer.FindStrip(kDeviceChannel1)->inputGain, 0.1f, 1e-6f);
}

TEST_F(HeadphoneSync, VirtualChannelGainOnlyWithASource)
{
    Make();
    // A marker value that -20 dB would not produce, so an untouched strip can be told from an
    // updated one.
    mixer.FindStrip(kVirtualChannel1)->inputGain = 0.5f;
    session->virtualChannels[0].inputLevelDB.Set(-20.0f);
    EXPECT_EQ(mixer.FindStrip(kVirtualChannel1)->inputGain, 0.5f);
    // Giving the channel a source applies the level stored earlier, with no further change of the
    // level itself.
    session->virtualChannels[0].uid.Set(CUID(1, 0));
    EXPECT_NEAR(mixer.FindStrip(kVirtualChannel1)->inputGain, 0.1f, 1e-6f);
}

TEST_F(HeadphoneSync, HeadphoneChannelCountsDevices)
{
    struct Case
    {
        std::vector<int> ids;
        int expectedSlot;
    };
    for (const auto& c : { Case { { 1, 2 }, 1 }, Case { { 1, 1, 2 }, 1 }, Case { { 1 }, 4 } })
    {
        Make();
        for (size_t slot = 0; slot < c.ids.size(); ++slot)
        {
            session->applyingSessionData = true;
            session->audioDeviceChannels[slot].uid.Set(CUID(c.ids[slot], 15, std::uint32_t(slot + 1)));
            session->applyingSessionData = false;
        }
        // Compares addresses, so it checks which slot is returned and not merely an equal channel.
        // With a single id, index 1 gives slot 4, which this test left unfilled.
        EXPECT_EQ(&session->GetHeadphoneChannel(1), &session->audioDeviceChannels[size_t(c.expectedSlot)]);
        session.reset();
    }
}

TEST_F(HeadphoneSync, StreamMixMuteMutesTheDeviceInput)
{
    for (int type : { 17, 20, 22, 23 })
    {
        Mic(type);
        auto& mute = session->GetInputMuteProperty(session->audioDeviceChannels[0].uid.Get().sessionUID);
        // Muting mix 2 must leave the device input open; muting mix 0, the stream mix, is what
        // closes it.
        session->audioDeviceChannels[0].mixes[2].mute.Set(true);
        EXPECT_FALSE(mute.Get()) << type;
        session->audioDeviceChannels[0].mixes[0].mute.Set(true);
        EXPECT_TRUE(mute.Get()) << type;
        session.reset();
    }
}

TEST_F(HeadphoneSync, HeadphoneIndexOutsideTheOutputsTouchesNoMix)
{
    auto& record = Mic(15);
    // Starts switched off, so a refresh that wrongly acted on index 9 or -3 and enabled monitoring
    // would show in the last check.
    record.inputControl.levelEnabled.Set(false);
    session->audioDeviceChannels[0].headphoneIndex.Set(9);
    session->RefreshHeadphoneOutputs();
    session->RefreshHeadphoneOutput(-3);
    session->audioDeviceChannels[0].mixes[6].outputLevelDB.Set(-1.0f);
    EXPECT_FALSE(record.inputControl.levelEnabled.Get());
}

} // namespace plexo::test
