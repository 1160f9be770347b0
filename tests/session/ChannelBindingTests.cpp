/*
 * Checks how a session's audio device channels attach to the record of a plugged microphone or
 * receiver, and how they let go of it. Setting a channel's uid starts a binding: it either
 * succeeds at once, or the uid waits in channelsToBind while the binding timer runs. Tick then
 * moves time on, and that is when waiting channels bind, unplugged ones are let go and a wait that
 * has lasted too long ends. The tests share the fixture's session, rig, mixer and clock, so Make
 * has to run before the session is touched.
 */
#include "MixerSessionFixture.h"
#include "devices/models/BrisaDefaults.h"

namespace plexo::test {

class ChannelBinding : public MixerSessionTest
{
protected:
    /** Plugs a microphone, puts its uid on slot 0, and returns its record (its audio device not yet ready). */
    Session::Device& PlugOnSlot0(int type, std::uint32_t bitmap = 1, std::uint16_t product = 0)
    {
        // Make creates the session that the lines below reach into, so it has to come first.
        Make();
        auto& record = PlugRecord(type, "B" + std::to_string(type));
        auto& c = session->audioDeviceChannels[0];
        if (product != 0)
            c.product.Set(product);
        // Setting the uid is what starts the binding, so it comes last, when the product is
        // already in place.
        c.uid.Set(CUID(record.uid.commsUID, type, bitmap));
        return record;
    }
    // The serial is built as in PlugOnSlot0, "B15" for type 15, so that the audio device belongs
    // to the microphone plugged there.
    void Ready(int type, Session::Device& record) { MakeAudioReady(ProductOfType(type), "B" + std::to_string(type), record); }
};

TEST_F(ChannelBinding, LateAudioDeviceWaitsThenBinds)
{
    auto& record = PlugOnSlot0(15);
    auto& c = session->audioDeviceChannels[0];
    // With no audio device yet, the uid is queued and the timer started at once, but
    // waitingForDevice goes up only with the first tick.
    EXPECT_FALSE(c.connected.Get());
    EXPECT_EQ(session->channelsToBind.size(), 1u);
    EXPECT_TRUE(session->IsBindingTimerRunning());
    EXPECT_FALSE(c.waitingForDevice.Get());

    Tick();
    EXPECT_TRUE(c.waitingForDevice.Get());
    EXPECT_FALSE(c.connected.Get());

    // The count starts after the failed attempt, so the 1 expected below stands for the one change
    // from false to true.
    int connectedSignals = 0;
    sigslot::scoped_connection watch = c.connected.Changed.connect([&](const bool&) { ++connectedSignals; });
    clock.Advance(300);
    Ready(15, record);
    Tick();
    EXPECT_TRUE(c.connected.Get());
    EXPECT_EQ(connectedSignals, 1);
    EXPECT_FALSE(c.waitingForDevice.Get());
    EXPECT_EQ(c.numDeviceChannels.Get(), 2);
    EXPECT_EQ(c.numDeviceOutputChannels.Get(), 2);
    EXPECT_FALSE(mixer.Find(kStreamMix, kDeviceChannel1)->mute.Get());
    // The timer is looked at one tick after the bind, when nothing is left in the queue for it to
    // do.
    Tick();
    EXPECT_FALSE(session->IsBindingTimerRunning());

    // Binding again forces `connected` once more, though it already holds true.
    session->OnAudioDeviceUIDChanged(c.uid.Get(), 0);
    EXPECT_EQ(connectedSignals, 2);
}

TEST_F(ChannelBinding, NeverReadyGivesUpAfterTheWindow)
{
    // The returned record is ignored on purpose: no audio device is made ready for it in this
    // test.
    PlugOnSlot0(15);
    Tick();
    EXPECT_TRUE(session->audioDeviceChannels[0].waitingForDevice.Get());
    // This tick and the next add up to the window plus 100 ms. The first leaves the timer running,
    // the second takes the wait past its end.
    Tick(TaloPlexoSession::kBindingWindowMs - 100);
    EXPECT_TRUE(session->IsBindingTimerRunning());
    Tick(200);
    // All four slots are checked, although only slot 0 was given a uid.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(session->audioDeviceChannels[size_t(slot)].waitingForDevice.Get());
    EXPECT_FALSE(session->IsBindingTimerRunning());
    EXPECT_EQ(session->channelsToBind.size(), 1u); // kept for the next device change
}

TEST_F(ChannelBinding, UnplugUnbindsAtTheNextTick)
{
    auto& record = PlugOnSlot0(15);
    Ready(15, record);
    Tick();
    auto& c = session->audioDeviceChannels[0];
    ASSERT_TRUE(c.connected.Get());
    // The entry is popped only after Unplug has used it, since plugged.back() would otherwise name
    // something else.
    rig.Unplug(plugged.back());
    plugged.pop_back();
    // Unplugging only queues the channel in channelsToUnbind. It stays connected until the tick
    // works through that list.
    EXPECT_EQ(session->channelsToUnbind.size(), 1u);
    EXPECT_TRUE(c.connected.Get());
    Tick();
    EXPECT_FALSE(c.connected.Get());
    EXPECT_TRUE(session->channelsToUnbind.empty());
    // Letting go also mutes the channel's mixer input in each of the seven mixes, 0 to 6, whereas
    // binding had left it unmuted in the stream mix.
    for (int m = 0; m < 7; ++m)
        EXPECT_TRUE(mixer.Find(MixTypePlexo(m), kDeviceChannel1)->mute.Get());
}

TEST_F(ChannelBinding, UpdateRequiredUnbindsAndIsNotQueued)
{
    Make();
    // The offer is entered before the microphone is plugged, so that its firmware can be compared
    // with 9.0.0 from the start.
    offers.push_back({ 35, FirmwareVersion { 9, 0, 0 }, "Embrelo", FirmwareVersion { 9, 0, 0 }, true });
    auto mic = Plug(35, "OLD"); // older than the offer: no record, update required
    plugged.push_back(mic);
    auto& c = session->audioDeviceChannels[1];
    // Taken after plugging, so that checks made for the plugging itself are not counted, only the
    // one caused by setting the uid.
    const int checksBefore = session->UpdateChecksMade();
    // There is no record to read commsUID from, so the target comes straight from the rig.
    c.uid.Set(CUID(rig.TargetOf(*mic), 15));
    EXPECT_FALSE(c.connected.Get());
    EXPECT_TRUE(c.updateRequired.Get());
    EXPECT_TRUE(session->channelsToBind.empty());
    EXPECT_FALSE(session->IsBindingTimerRunning());
    EXPECT_EQ(session->UpdateChecksMade() - checksBefore, 1);
}

TEST_F(ChannelBinding, SecondEmbreloInputUsesTheSecondMirrors)
{
    auto& record = PlugOnSlot0(15, 2);
    auto& c = session->audioDeviceChannels[0];
    // The channel gets the value 3 before it binds. Binding must carry it to hpf2, the second
    // input's mirror, and leave hpf at 0.
    HighPassFiltrable hpf;
    hpf.value = 3;
    session->applyingSessionData = true;
    c.hpf.Set(hpf);
    session->applyingSessionData = false;
    Ready(15, record);
    Tick();
    ASSERT_TRUE(c.connected.Get());
    EXPECT_EQ(record.hpf2.Get().value, 3u);
    EXPECT_EQ(record.hpf.Get().value, 0u);

    record.inputGain2.gainDB.Set(5.0f);
    EXPECT_EQ(c.inputLevelDB.Get(), 5.0f);
    // A gain change on the first input must pass this channel by, so its level stays at the 5 dB
    // of the second input.
    record.inputGain.gainDB.Set(7.0f);
    EXPECT_EQ(c.inputLevelDB.Get(), 5.0f);
    // The range is taken from the second input's mirror when its gain control comes (back).
    record.inputGain2.hasGainControl.Set(false);
    record.inputGain2.minGainDB.Set(-3.0f);
    record.inputGain2.maxGainDB.Set(9.0f);
    record.inputGain2.hasGainControl.Set(true);
    EXPECT_EQ(c.gainMinDB, record.inputGain2.minGainDB.Get());
    EXPECT_EQ(c.gainMaxDB, record.inputGain2.maxGainDB.Get());
    // The two checks above compare with what the mirror holds, not with -3 and 9, so this one
    // makes sure that a real range came across.
    EXPECT_LT(c.gainMinDB, c.gainMaxDB);

    int second = 0;
    sigslot::scoped_connection w = record.audioFx2.compressor.Changed.connect([&](const records::CompressorParams&) { ++second; });
    session->OnAudioDeviceUIDChanged(c.uid.Get(), 0); // defaults pushed to the second block again
    EXPECT_EQ(second, 1);
}

TEST_F(ChannelBinding, CardovaHeadphoneLevelSetsTheMixLevel)
{
    Make();
    auto& record = PlugRecord(18, "C1");
    // The level is set before the channel binds, so the first check below shows that binding picks
    // up a value already there. The second check covers a change made later.
    record.inputControl.level.Set(50);
    auto& c = session->audioDeviceChannels[0];
    c.product.Set(53);
    c.headphoneIndex.Set(0);
    c.uid.Set(CUID(record.uid.commsUID, 18));
    MakeAudioReady(53, "C1", record);
    Tick();
    ASSERT_TRUE(c.connected.Get());
    EXPECT_FLOAT_EQ(c.mixes[1].outputLevelDB.Get(), -27.0f);
    record.inputControl.level.Set(100);
    EXPECT_FLOAT_EQ(c.mixes[1].outputLevelDB.Get(), 6.0f);
}

TEST_F(ChannelBinding, ProcessingKeptOrDefaulted)
{
    // keepsDevice tells which side wins when the channel binds: true when the channel takes over
    // the processing values found on the device, false when the product's defaults overwrite them.
    struct Case
    {
        int type;
        std::uint16_t product;
        bool keepsDevice;
    };
    const Case cases[] = { { 17, 51, true }, { 19, 58, true }, { 20, 62, true }, { 23, 74, true },
                           { 24, 76, true }, { 21, 26, false }, { 15, 35, false } };
    for (const auto& k : cases)
    {
        Make();
        auto& record = PlugRecord(k.type, "P" + std::to_string(k.type));
        // Both values are picked to stand out: 55 differs from the defaults checked below, and
        // enabled 0 is the opposite of the channel's own switch.
        records::SheenexParams deviceSheen;
        deviceSheen.harmonics = 55.0f;
        deviceSheen.enabled = 0;
        record.audioFx.sheenex.Set(deviceSheen);
        int pushes = 0;
        // Connected after the record was filled above, so the test's own write is not counted as a
        // push.
        sigslot::scoped_connection w = record.audioFx.sheenex.Changed.connect([&](const records::SheenexParams&) { ++pushes; });
        auto& c = session->audioDeviceChannels[0];
        c.product.Set(k.product);
        c.uid.Set(CUID(record.uid.commsUID, k.type));
        MakeAudioReady(k.product, "P" + std::to_string(k.type), record);
        Tick();
        ASSERT_TRUE(c.connected.Get()) << k.type;
        if (k.keepsDevice)
        {
            EXPECT_EQ(c.sheenex.Get().harmonics, 55.0f) << k.type;
            EXPECT_EQ(c.sheenex.Get().enabled, 1) << k.type; // the channel's own switch
            EXPECT_EQ(pushes, 1) << k.type;                   // ... which goes to the device
            EXPECT_EQ(record.audioFx.sheenex.Get().harmonics, 55.0f) << k.type;
            EXPECT_EQ(record.audioFx.sheenex.Get().enabled, 1) << k.type;
            // deviceSheen still has enabled 0 from its first use, so this write changes both
            // fields. Once bound, the channel follows the device's switch too, which is why 0 is
            // expected below.
            deviceSheen.harmonics = 60.0f;
            record.audioFx.sheenex.Set(deviceSheen);
            EXPECT_EQ(c.sheenex.Get().harmonics, 60.0f) << k.type;
            EXPECT_EQ(c.sheenex.Get().enabled, 0) << k.type;
        }
        else
        {
            // The product's defaults reach the record (the channel's change and the binding's push both
            // announce them; the device object sends only what differs from what it last sent).
            EXPECT_GE(pushes, 1) << k.type;
            EXPECT_EQ(record.audioFx.sheenex.Get().enabled, 1) << k.type;
            EXPECT_EQ(record.audioFx.sheenex.Get().harmonics, DefaultSheenexParams(SheenexParams {}, k.product).harmonics)
                << k.type;
            EXPECT_NE(record.audioFx.sheenex.Get().harmonics, 55.0f) << k.type;
        }
        // c refers into the session, so the reset has to be the last step of the round.
        session.reset();
    }
}

TEST_F(ChannelBinding, BindingTwiceLeavesOneSetOfLinks)
{
    auto& record = PlugOnSlot0(23);
    Ready(23, record);
    Tick();
    auto& c = session->audioDeviceChannels[0];
    ASSERT_TRUE(c.connected.Get());
    // These two calls bind a channel that is already bound, so the counts below are taken after
    // three binds in all.
    session->OnAudioDeviceUIDChanged(c.uid.Get(), 0);
    session->OnAudioDeviceUIDChanged(c.uid.Get(), 0);
    int levelSignals = 0, muteSignals = 0;
    session->selectedMix.Set(kMix3); // mix 0 is not mirrored, so each change signals once
    sigslot::scoped_connection a = c.inputLevelDB.Changed.connect([&](const float&) { ++levelSignals; });
    sigslot::scoped_connection b = c.mixes[0].mute.Changed.connect([&](const bool&) { ++muteSignals; });
    record.inputGain.gainDB.Set(-4.0f);
    record.tolvaUsb.inputMute.Set(true);
    EXPECT_EQ(levelSignals, 1);
    EXPECT_EQ(muteSignals, 1);
    EXPECT_TRUE(c.mixes[0].mute.Get());
}

TEST_F(ChannelBinding, TickWhoseReactionsEditTheListsIsSafe)
{
    auto& s = Make();
    auto& record = PlugRecord(15, "B15");
    s.audioDeviceChannels[0].uid.Set(CUID(record.uid.commsUID, 15));
    s.audioDeviceChannels[1].uid.Set(CUID(record.uid.commsUID, 15, 2));
    // Both inputs of one microphone are queued before its audio device is there, so a single tick
    // has two entries to walk.
    ASSERT_EQ(s.channelsToBind.size(), 2u);
    // A binding's reactions rewrite both lists and move the other channel away.
    sigslot::scoped_connection edit = s.audioDeviceChannels[0].connected.Changed.connect([&](const bool& v) {
        if (!v)
            return;
        s.channelsToBind.clear();
        s.channelsToBind.push_back(CUID(99, 15));
        s.channelsToUnbind.push_back(CUID(98, 15));
        s.applyingSessionData = true;
        s.audioDeviceChannels[1].uid.Set(EmptyChannelUID());
        s.applyingSessionData = false;
    });
    Ready(15, record);
    Tick();
    EXPECT_TRUE(s.audioDeviceChannels[0].connected.Get());
    // Slot 1 lost its uid during the walk, so its queued entry no longer matches a channel and
    // must not connect it.
    EXPECT_FALSE(s.audioDeviceChannels[1].connected.Get());
    EXPECT_TRUE(s.channelsToUnbind.empty()); // entries of no channel are dropped
    Tick();                                   // the entry added during the walk goes at the next tick
    EXPECT_TRUE(s.channelsToBind.empty());
    EXPECT_FALSE(s.IsBindingTimerRunning());
}

TEST_F(ChannelBinding, OtherMakersDeviceJoinsTheSystemInputDevice)
{
    Make();
    auto& c = session->audioDeviceChannels[2];
    auto& sid = *session->systemInputDevices[2];
    session->applyingSessionData = true;
    // The flag and the device uid are filled in before the channel's uid, because setting that uid
    // is what makes the joins.
    c.isNonTaloDevice.Set(true);
    c.nonTaloDeviceUID.Set("usb-other-mic");
    session->applyingSessionData = false;
    c.uid.Set(CUID(1, 0));
    EXPECT_EQ(sid.uid.Get(), "usb-other-mic");
    sid.alive.Set(true);
    EXPECT_TRUE(c.connected.Get());
    // The join works both ways: alive set on the system device raised connected, and now connected
    // set to false takes alive down.
    c.connected.Set(false);
    EXPECT_FALSE(sid.alive.Get());
    c.nonTaloDeviceUID.Set("usb-second");
    EXPECT_EQ(sid.uid.Get(), "usb-second");

    c.uid.Set(EmptyChannelUID()); // unbinding cuts the joins
    EXPECT_EQ(sid.uid.Get(), "");
    c.nonTaloDeviceUID.Set("usb-third");
    EXPECT_EQ(sid.uid.Get(), "");
}

TEST_F(ChannelBinding, NothingBindsWhileSessionDataIsApplied)
{
    auto& record = PlugOnSlot0(15);
    // The audio device is ready, so the flag set next is what keeps slot 1 from binding.
    Ready(15, record);
    session->applyingSessionData = true;
    session->audioDeviceChannels[1].uid.Set(CUID(record.uid.commsUID, 15, 2));
    EXPECT_FALSE(session->audioDeviceChannels[1].connected.Get());
}


TEST_F(ChannelBinding, ReceiversBindWithTwoInputsNoOutputsAndNoAudioLayerCalls)
{
    struct Case
    {
        std::uint16_t product;
        int type;
    };
    const Case cases[] = { { 42, BaseSessionInfo::Wexo2Rx }, { 70, BaseSessionInfo::MirvexRx } };
    for (const auto& c : cases)
    {
        Make();
        const std::string serial = "R" + std::to_string(c.product);
        // The receiver answers the update check: image sound, updater off.
        auto receiver = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(c.product, serial));
        receiver->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
        receiver->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
        rig.Plug(receiver);
        plugged.push_back(receiver);
        auto& record = RecordOf(rig.TargetOf(*plugged.back()), c.type);
        MakeAudioReady(c.product, serial, record);
        auto& channel = session->audioDeviceChannels[1];

        // Counting the receiver's channels asks the audio layer nothing: a receiver has two inputs.
        const int callsBefore = hal.Calls();
        // Bitmap 3 stands for both inputs, which makes the channel stereo. The audio device is
        // already there, so the channel binds without a tick.
        channel.uid.Set(CUID(record.uid.commsUID, c.type, 3));
        EXPECT_EQ(hal.Calls(), callsBefore) << c.product;
        EXPECT_TRUE(channel.connected.Get()) << c.product;
        EXPECT_EQ(channel.numDeviceChannels.Get(), 2) << c.product;
        EXPECT_EQ(channel.numDeviceOutputChannels.Get(), 0) << c.product;
        EXPECT_TRUE(channel.stereo.Get());
        session.reset();
    }
}

} // namespace plexo::test
