/*
 * Checks how strips are added to a session, removed from it and kept in order. AddChannel puts a
 * uid into a free slot, or into the virtual or sounds channel meant for it, and fills in name,
 * colour, position and device details. RemoveChannel frees the place again, closes the gap in the
 * positions and renumbers what depends on them, while AssignHeadphoneIndices numbers microphones
 * by strip order. MakeCounting builds the session and counts its change signals, so it or Make has
 * to run before Slot, Place or PlugMic. Place skips AddChannel, to set up states that adding alone
 * would not give.
 */
#include "MixerSessionFixture.h"

#include "devices/hid/HidDevices.h"
#include "sim/SimulatedWirelessDevice.h"
#include "session/SessionFile.h"
#include "session/SessionLayout.h"

namespace plexo::test {

namespace {

// The three numbers are the device, its type and the bitmap of its inputs. For kOtherMakers the
// device number is only a starting point: AddChannel replaces it with the count of such channels
// already present.
const ChannelUID kSounds = CUID(8, 0, 1);
const ChannelUID kSystem = CUID(4, 0, 1);
const ChannelUID kVirtual = CUID(5, 0, 1);
const ChannelUID kOtherMakers = CUID(0, 0, 1);

std::uint32_t ARGB(const TaloPlexoSession::Channel& c) { return c.colour.Get().getARGB(); }

} // namespace

TEST(ChannelLayoutPalette, PickUnusedColour)
{
    std::vector<std::uint32_t> all(kChannelPalette.begin(), kChannelPalette.end());
    std::vector<std::uint32_t> allButLast(all.begin(), all.end() - 1);
    // A colour from outside the palette comes first here, to show that it neither counts as a
    // palette entry nor upsets the search.
    std::vector<std::uint32_t> allAndMore { 0x12345678u };
    allAndMore.insert(allAndMore.end(), all.begin(), all.end());
    // The pick is the first palette entry not in use, or 0 when none is left. Alpha is part of the
    // comparison: with 0x00FF0000 and 0x80FF0000 in use, 0xFFFF0000 still counts as free. A gap is
    // filled from the front, so taking only later entries leaves the first one as the answer.
    const struct
    {
        const char* what;
        std::vector<std::uint32_t> inUse;
        std::uint32_t expected;
    } cases[] = {
        { "none in use", {}, 0xFFFF0000u },
        { "first taken", { 0xFFFF0000u }, 0xFFFF7A00u },
        { "a later one taken", { 0xFFFF7A00u, 0xFF9EFF00u }, 0xFFFF0000u },
        { "same colour, other alpha", { 0x00FF0000u, 0x80FF0000u }, 0xFFFF0000u },
        { "all but the last", allButLast, 0xFFFF00B8u },
        { "all twelve", all, 0x00000000u },
        { "all twelve and another", allAndMore, 0x00000000u },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickUnusedColour(c.inUse), c.expected) << c.what;
}

// Adds signal counters to the session fixture, and helpers that fill slots either through a
// plugged microphone or by hand.
class ChannelLayout : public MixerSessionTest
{
protected:
    // The counters are not set back to zero here, so a test that makes several sessions must not
    // compare them with the changes of one.
    TaloPlexoSession& MakeCounting()
    {
        Make();
        // Connected after Make, so signals sent while the session is being made are not counted.
        watches.emplace_back(session->LayoutChanged.connect([this] { ++layoutChanges; }));
        watches.emplace_back(session->SessionChanged.connect([this] { ++sessionChanges; }));
        return *session;
    }

    /** Plugs a microphone of the type and gives it its audio device; returns the channel uid of one input. */
    ChannelUID PlugMic(int type, const std::string& serial, std::uint32_t bitmap = 1)
    {
        auto& record = PlugRecord(type, serial);
        // The audio device is made ready before a channel is added, so the channel can get its
        // counts without a later tick.
        MakeAudioReady(ProductOfType(type), serial, record);
        return CUID(record.uid.commsUID, type, bitmap);
    }

    TaloPlexoSession::AudioDeviceChannel& Slot(int slot) { return session->audioDeviceChannels[size_t(slot)]; }

    /** Puts a channel straight into a slot at a position, as a loaded session would. */
    void Place(int slot, ChannelUID uid, int position, bool otherMakers = false)
    {
        auto& c = Assign(slot, uid);
        c.position.Set(position);
        // The flag is set apart from the uid, so a test can mark a uid of a microphone type as
        // another maker's device.
        c.isNonTaloDevice.Set(otherMakers);
    }

    int layoutChanges = 0;
    int sessionChanges = 0;
    // A scoped connection disconnects when it is destroyed, so the connections are kept here to
    // outlast MakeCounting.
    std::vector<sigslot::scoped_connection> watches;
};

TEST_F(ChannelLayout, NewStripsTakeFreeColoursAndTheNextPosition)
{
    MakeCounting();
    const auto embrelo = PlugMic(BaseSessionInfo::Embrelo, "E1");
    // The same device with bitmap 2 is its second input, which gets a strip, a colour and a
    // position of its own.
    auto embrelo2 = embrelo;
    embrelo2.inputChannelBitmap = 2;

    // The steps build on each other, so their order matters: each row expects the next free colour
    // and the next position after the rows above it. Slots and virtual channels share one run of
    // positions, but a virtual channel uses up no slot, so the device in the fourth row lands in
    // slot 2.
    const struct
    {
        ChannelUID uid;
        TaloPlexoSession::Channel* channel;
        const char* name;
        std::uint32_t colour;
        int position;
    } steps[] = {
        { embrelo, &Slot(0), "Embrelo 1", 0xFFFF0000u, 0 },
        { embrelo2, &Slot(1), "Embrelo 2", 0xFFFF7A00u, 1 },
        { kSystem, &session->virtualChannels[0], "SYSTEM", 0xFFFFB800u, 2 },
        { kOtherMakers, &Slot(2), "AUDIO_DEVICE", 0xFFFAFF00u, 3 },
        // The sounds channel's colour is not counted as in use.
        { kVirtual, &session->virtualChannels[1], "VIRTUAL", 0xFF9EFF00u, 4 },
    };
    int n = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.name);
        session->AddChannel(s.uid);
        EXPECT_EQ(layoutChanges, ++n);
        EXPECT_EQ(s.channel->name.Get(), s.name);
        EXPECT_EQ(ARGB(*s.channel), s.colour);
        EXPECT_EQ(s.channel->position.Get(), s.position);
        EXPECT_NE(s.channel->uid.Get(), EmptyChannelUID());
    }
    // The number stays 0 although two microphone strips are present, because only other makers'
    // channels are counted for it.
    EXPECT_EQ(Slot(2).uid.Get(), kOtherMakers);
    EXPECT_EQ(Slot(3).uid.Get(), EmptyChannelUID());
    EXPECT_EQ(ARGB(session->soundsChannel), 0xFF9EFF00u);

    // A virtual channel gets the defaults of a new strip.
    const auto& v = session->virtualChannels[1];
    EXPECT_TRUE(v.stereo.Get());
    EXPECT_FLOAT_EQ(v.inputLevelDB.Get(), -12.0f);
    for (const auto& mix : v.mixes)
    {
        EXPECT_FLOAT_EQ(mix.outputLevelDB.Get(), 0.0f);
        EXPECT_FALSE(mix.mute.Get() || mix.disabled.Get());
        EXPECT_TRUE(mix.link.Get());
    }
}

TEST_F(ChannelLayout, MakerDeviceTakesItsIdentityAndChannelCounts)
{
    MakeCounting();
    const auto mic = PlugMic(BaseSessionInfo::Embrelo, "E7");
    auto stereo = mic;
    // Bitmap 3 covers both inputs in one strip, which is what makes the channel stereo.
    stereo.inputChannelBitmap = 3;
    session->AddChannel(stereo);

    auto& c = Slot(0);
    EXPECT_EQ(c.uid.Get(), stereo);
    EXPECT_EQ(c.name.Get(), "Embrelo 2"); // the second-input name for any bitmap but 1
    EXPECT_TRUE(c.stereo.Get());
    EXPECT_EQ(c.product.Get(), 35);
    EXPECT_EQ(c.fwVersion.Get(), "1.0.0");
    EXPECT_EQ(c.sn.Get(), "E7");
    EXPECT_EQ(c.numDeviceChannels.Get(), 2);
    EXPECT_EQ(c.numDeviceOutputChannels.Get(), 2);
    // The audio device's uid is stored here for the maker's own microphones as well, so a filled
    // field does not mean another maker's device; isNonTaloDevice tells that.
    EXPECT_EQ(c.nonTaloDeviceUID.Get(), GetCoreAudioDeviceUID(35, "E7"));
    EXPECT_FALSE(c.isNonTaloDevice.Get());
    EXPECT_EQ(static_cast<int>(c.trimwise.Get()), 2);
    EXPECT_EQ(c.nonTaloChannelsMask.Get(), 3u);
}

TEST_F(ChannelLayout, AnAudioLayerThatDoesNotAnswerHoldsNoNewChannel)
{
    MakeCounting();
    hal.AddDevice(MakerAudioDevice(35, "H1"));
    // The hold has to be in place before the microphone is plugged, because plugging already asks
    // for its counts.
    sessionHal.Hold();
    auto& record = PlugRecord(BaseSessionInfo::Embrelo, "H1"); // its counts are asked, and held
    const auto mic = CUID(record.uid.commsUID, BaseSessionInfo::Embrelo, 1);

    // This call must return while the audio layer is held. The release comes later on this same
    // thread, so a wait in here would never end.
    session->AddChannel(mic);
    auto& c = Slot(0);
    EXPECT_EQ(c.uid.Get(), mic);
    EXPECT_EQ(c.numDeviceChannels.Get(), 0) << "the channel waited for the audio layer";
    EXPECT_EQ(c.numDeviceOutputChannels.Get(), 0);
    // Shows that a question really was out and held, so the zeros above come from the missing
    // answer and not from nobody asking.
    EXPECT_TRUE(sessionHal.WaitForHeldCall());

    // The answer comes to the channel and to the saved session.
    sessionHal.Release();
    // Flushing comes after the release, since it waits for the queries and would otherwise wait on
    // the held one.
    AudioQueries::Shared().Flush();
    EXPECT_EQ(c.numDeviceChannels.Get(), 2);
    EXPECT_EQ(c.numDeviceOutputChannels.Get(), 2);
    SessionData saved;
    // The file must hold 2 and 2, not the zeros the channel had when it was added, so the late
    // answer has to be saved too.
    ASSERT_TRUE(ReadSessionFile(GetSessionFilePath(), saved));
    ASSERT_FALSE(saved.audioDevices.empty());
    EXPECT_EQ(saved.audioDevices[0].uid, mic);
    EXPECT_EQ(saved.audioDevices[0].numDeviceChannels, 2);
    EXPECT_EQ(saved.audioDevices[0].numDeviceOutputChannels, 2);
}

TEST_F(ChannelLayout, ReceiverAndAbsentDeviceCounts)
{
    MakeCounting();
    // A receiver: counts are fixed, its audio device is not asked.
    auto receiver = std::make_shared<sim::SimulatedWirelessReceiver>(42, "RX1");
    receiver->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 }); // no update pending
    receiver->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
    rig.Plug(receiver);
    plugged.push_back(receiver);
    const int rx = rig.TargetOf(*receiver);
    // Bitmap 2 picks the second transmitter, hence the name ending in TX2. The channel count is
    // still 2, because it describes the receiver and not the chosen input.
    session->AddChannel(CUID(rx, BaseSessionInfo::Wexo2Rx, 2));
    session->AddChannel(CUID(424242, BaseSessionInfo::Embrelo, 1)); // the transport does not know it

    const struct
    {
        int slot;
        const char* name;
        int product;
        const char* fwVersion;
        const char* sn;
        int inputs, outputs;
        bool hasAudioUID;
    } rows[] = {
        { 0, "Wexo II TX2", 42, "3.0.0", "RX1", 2, 0, true },
        { 1, "", 0, "", "", 0, 0, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.slot);
        auto& c = Slot(r.slot);
        EXPECT_EQ(c.name.Get(), r.name);
        EXPECT_EQ(c.product.Get(), r.product);
        EXPECT_EQ(c.fwVersion.Get(), r.fwVersion);
        EXPECT_EQ(c.sn.Get(), r.sn);
        EXPECT_EQ(c.numDeviceChannels.Get(), r.inputs);
        EXPECT_EQ(c.numDeviceOutputChannels.Get(), r.outputs);
        EXPECT_EQ(c.nonTaloDeviceUID.Get().isNotEmpty(), r.hasAudioUID);
        // The device that the transport does not know still takes a slot and a position, just
        // without name, product or counts.
        EXPECT_EQ(c.position.Get(), r.slot);
    }
}

TEST_F(ChannelLayout, TransmitterBehindAReceiverTakesItsOwnProduct)
{
    // Both rows add the same uid. With a record the product is the transmitter's 68, without one
    // it falls back to the receiver's 42, and the name follows the product.
    const struct
    {
        bool recordPresent;
        int product;
        const char* name;
        int trimwise;
    } rows[] = {
        { true, 68, "Mirvex TX1", 5 }, // the record's transmitter product and Trimwise mode
        { false, 42, "Wexo II TX1", 2 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.recordPresent);
        session.reset();
        MakeCounting();
        auto receiver = std::make_shared<sim::SimulatedWirelessReceiver>(42, "RX2");
        receiver->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
        receiver->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
        rig.Plug(receiver);
        plugged.push_back(receiver);
        const int rx = rig.TargetOf(*receiver);
        if (r.recordPresent)
        {
            auto& record = session->GetDevice({}); // the first free record
            // The record carries the receiver's own target but the transmitter's type, and the
            // channel's uid below uses the same pair.
            record.uid = { rx, BaseSessionInfo::Transmitter1 };
            record.wireless.transmitterProduct.Set(68);
            record.wireless.trimwiseMode.Set(static_cast<plexo::records::TrimwiseMode>(5));
        }
        session->AddChannel(CUID(rx, BaseSessionInfo::Transmitter1, 1));
        auto& c = Slot(0);
        EXPECT_EQ(c.product.Get(), r.product);
        EXPECT_EQ(c.name.Get(), r.name);
        EXPECT_EQ(static_cast<int>(c.trimwise.Get()), r.trimwise);
        // The serial is the receiver's in both rows, even when the product is the transmitter's.
        EXPECT_EQ(c.sn.Get(), "RX2");
        EXPECT_EQ(c.numDeviceChannels.Get(), 2);
        // Each round plugs a receiver with the same serial, so the old one is taken out before the
        // next round.
        rig.Unplug(receiver);
        plugged.pop_back();
    }
}

TEST_F(ChannelLayout, OtherMakersDevicesAreNumberedAndRenumbered)
{
    MakeCounting();
    const auto mic = PlugMic(BaseSessionInfo::OrlaBasso, "O1");
    session->AddChannel(kOtherMakers);
    session->AddChannel(kOtherMakers);
    session->AddChannel(kOtherMakers); // two present: the third is {2, 0, 1}
    session->AddChannel(mic);
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_EQ(Slot(slot).uid.Get(), CUID(slot, 0, 1));
        EXPECT_EQ(Slot(slot).name.Get(), "AUDIO_DEVICE");
        EXPECT_TRUE(Slot(slot).isNonTaloDevice.Get());
    }

    // Slot 1 is freed in place and no channel changes its slot. What moves down by one are the
    // positions after it and the device numbers above 1 of other makers' channels.
    session->RemoveChannel(CUID(1, 0, 1));
    const struct
    {
        int slot;
        ChannelUID uid;
        int position;
    } after[] = {
        { 0, CUID(0, 0, 1), 0 },
        { 1, EmptyChannelUID(), -1 },
        { 2, CUID(1, 0, 1), 1 }, // was {2, 0, 1}
        { 3, mic, 2 },           // a maker device keeps its uid
    };
    for (const auto& a : after)
    {
        SCOPED_TRACE(a.slot);
        EXPECT_EQ(Slot(a.slot).uid.Get(), a.uid);
        EXPECT_EQ(Slot(a.slot).position.Get(), a.position);
    }
    // Four channels added and one removed, with one signal for each.
    EXPECT_EQ(layoutChanges, 5);

    // The next one added takes the count of those present.
    session->AddChannel(kOtherMakers);
    // Slot 1 is the first free one. The number is 2 because two such channels, 0 and 1, are left,
    // and the position is 3 because three strips are there.
    EXPECT_EQ(Slot(1).uid.Get(), CUID(2, 0, 1));
    EXPECT_EQ(Slot(1).position.Get(), 3);
}

TEST_F(ChannelLayout, OtherMakersChannelNumberedZeroIsNotFreedByRenumbering)
{
    MakeCounting();
    // Numbers and positions run against each other here: the first strip has number 1 and the
    // second has number 0.
    Place(0, CUID(1, 0, 1), 0, true);
    Place(1, CUID(0, 0, 1), 1, true);
    session->RemoveChannel(CUID(1, 0, 1));
    // Number 0 lies below the removed 1, so the uid must stay as it is, while the position still
    // drops from 1 to 0.
    EXPECT_EQ(Slot(1).uid.Get(), CUID(0, 0, 1));
    EXPECT_EQ(Slot(1).position.Get(), 0);
}

TEST_F(ChannelLayout, RemovingClosesTheGapInStripOrder)
{
    MakeCounting();
    // Slots 0, 1 and 2 stand at positions 0, 1 and 3, with the virtual channel at 2 between them.
    // Removing position 1 must therefore move a virtual channel and a slot alike, to 1 and 2.
    Place(0, CUID(0, 0, 1), 0, true);
    Place(1, CUID(1, 0, 1), 1, true);
    Place(2, CUID(2, 0, 1), 3, true);
    session->applyingSessionData = true;
    session->virtualChannels[0].uid.Set(kSystem);
    session->virtualChannels[0].position.Set(2);
    session->applyingSessionData = false;
    auto& removed = Slot(1);
    removed.mixes[3].outputLevelDB.Set(-7.0f);
    removed.colour.Set(juce::Colour(0xFF00EF18u));

    session->RemoveChannel(CUID(1, 0, 1));

    EXPECT_EQ(Slot(0).position.Get(), 0);
    EXPECT_EQ(session->virtualChannels[0].position.Get(), 1);
    EXPECT_EQ(Slot(2).position.Get(), 2);
    // A position of -1 means not placed, and closing a gap must not count it down any further.
    EXPECT_EQ(session->soundsChannel.position.Get(), -1);
    // The removed channel is free again; its mixes stay as they were.
    EXPECT_EQ(removed.uid.Get(), EmptyChannelUID());
    EXPECT_EQ(removed.position.Get(), -1);
    EXPECT_EQ(ARGB(removed), 0u);
    EXPECT_FALSE(removed.isNonTaloDevice.Get());
    EXPECT_FLOAT_EQ(removed.mixes[3].outputLevelDB.Get(), -7.0f);

    // A virtual channel is removed the same way.
    session->RemoveChannel(kSystem);
    EXPECT_EQ(session->virtualChannels[0].uid.Get(), EmptyChannelUID());
    // With the virtual channel gone from position 1, slot 2 moves down once more, from 2 to 1.
    EXPECT_EQ(Slot(2).position.Get(), 1);
    EXPECT_EQ(layoutChanges, 2);
}

TEST_F(ChannelLayout, ProcessingSwitchesReturnWhenTheDeviceIsAddedAgain)
{
    MakeCounting();
    const auto mic = PlugMic(BaseSessionInfo::OrlaBasso, "O2");
    session->AddChannel(mic);
    auto& c = Slot(0);
    ASSERT_EQ(c.uid.Get(), mic);
    // The compressor goes off and the gate on, so the two switches differ and a mix-up between
    // them would show.
    auto comp = c.compressor.Get();
    comp.enabled = 0;
    c.compressor.Set(comp);
    auto gate = c.noiseGate.Get();
    gate.enabled = 1;
    c.noiseGate.Set(gate);

    session->RemoveChannel(mic);
    ASSERT_EQ(session->cachedDevices.count(mic), 1u);
    // The switches are kept under the channel's full uid. The one false value is the compressor's,
    // switched off above.
    EXPECT_EQ(session->cachedDevices[mic], (CachedDevice { false, true, true, true }));

    // Switched back in the meantime (the slot keeps the records through Reset).
    comp.enabled = 1;
    c.compressor.Set(comp);
    gate.enabled = 0;
    c.noiseGate.Set(gate);

    session->AddChannel(mic);
    EXPECT_EQ(c.uid.Get(), mic);
    // The stored switches win over what the slot held: the compressor goes from 1 back to 0 and
    // the gate from 0 back to 1.
    EXPECT_EQ(c.compressor.Get().enabled, 0);
    EXPECT_EQ(c.noiseGate.Get().enabled, 1);
    EXPECT_EQ(c.sheenex.Get().enabled, 1);
    EXPECT_EQ(c.bassolo.Get().enabled, 1);
}

TEST_F(ChannelLayout, MixSixFollowsTheMonitorMixSetting)
{
    const struct
    {
        int setting;
        bool disabled;
    } rows[] = { { 0, true }, { 1, false } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.setting);
        session.reset();
        // The setting is changed between the old session and the new one, so the channel is added
        // to a session that has known no other value.
        monitorMixSetting.Set(r.setting);
        MakeCounting();
        session->AddChannel(kOtherMakers);
        EXPECT_EQ(Slot(0).mixes[6].disabled.Get(), r.disabled);
        // Mix 5 is the neighbour that must stay enabled under both settings.
        EXPECT_FALSE(Slot(0).mixes[5].disabled.Get());
    }
}

TEST_F(ChannelLayout, BothChannelsOfAnEmbreloShareAHeadphoneIndex)
{
    MakeCounting();
    const auto embrelo = PlugMic(BaseSessionInfo::Embrelo, "E2");
    const auto orla = PlugMic(BaseSessionInfo::OrlaBasso, "O3");
    auto embrelo2 = embrelo;
    embrelo2.inputChannelBitmap = 2;
    session->AddChannel(embrelo);
    session->AddChannel(kOtherMakers);
    session->AddChannel(orla);
    session->AddChannel(embrelo2);
    // Slots 0 and 3 hold two inputs of one device and share index 0, so the second microphone gets
    // 1 and not 2. The other maker's device gets no index, which is -1.
    EXPECT_EQ(Slot(0).headphoneIndex.Get(), 0);
    EXPECT_EQ(Slot(1).headphoneIndex.Get(), -1);
    EXPECT_EQ(Slot(2).headphoneIndex.Get(), 1);
    EXPECT_EQ(Slot(3).headphoneIndex.Get(), 0);

    // Removing the first microphone renumbers the rest by strip order.
    session->RemoveChannel(embrelo);
    // The OrlaBasso now comes first in strip order and takes 0. The remaining Embrelo input had 0
    // through its removed partner and becomes 1.
    EXPECT_EQ(Slot(2).headphoneIndex.Get(), 0);
    EXPECT_EQ(Slot(3).headphoneIndex.Get(), 1);
}

TEST_F(ChannelLayout, HeadphoneIndicesFollowStripOrderAndSkipOtherKinds)
{
    const struct
    {
        const char* what;
        struct
        {
            ChannelUID uid;
            int position;
            bool otherMakers;
            // The index the slot holds before the call, which tells a kept value from a newly
            // given one.
            int before;
        } slots[4];
        // In the first case device 11 stands at position 0 and gets 0. Device 10 follows at
        // position 1 and gets 1, and its other input at position 2 shares that 1, so the slots
        // read 1, 0, 1. In the second case only slot 3 is numbered, from 0, and the other three
        // keep 2, 3 and 1.
        int expected[4];
    } cases[] = {
        { "by position, not by slot",
          { { CUID(10, 15, 1), 2, false, -1 }, { CUID(11, 17, 1), 0, false, -1 }, { CUID(10, 15, 2), 1, false, -1 },
            { EmptyChannelUID(), -1, false, -1 } },
          { 1, 0, 1, -1 } },
        { "non-microphones keep theirs",
          { { CUID(20, 13, 1), 0, false, 2 }, { CUID(21, 24, 1), 1, false, 3 }, { CUID(22, 15, 1), 2, true, 1 },
            { CUID(23, 23, 1), 3, false, -1 } },
          { 2, 3, 1, 0 } },
        { "four microphones",
          { { CUID(30, 16, 1), 0, false, -1 }, { CUID(31, 18, 1), 1, false, -1 }, { CUID(32, 21, 1), 2, false, -1 },
            { CUID(33, 22, 1), 3, false, -1 } },
          { 0, 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        session.reset();
        Make();
        for (int slot = 0; slot < 4; ++slot)
        {
            const auto& s = c.slots[slot];
            Place(slot, s.uid, s.position, s.otherMakers);
            // Set after Place, so the call below starts from exactly this index.
            Slot(slot).headphoneIndex.Set(s.before);
        }
        session->AssignHeadphoneIndices();
        for (int slot = 0; slot < 4; ++slot)
            EXPECT_EQ(Slot(slot).headphoneIndex.Get(), c.expected[slot]) << "slot " << slot;
    }
}

TEST_F(ChannelLayout, NoFreeSlotStillAnnouncesTheLayout)
{
    MakeCounting();
    // Four additions fill every slot that AddChannel may use.
    for (int i = 0; i < 4; ++i)
        session->AddChannel(kOtherMakers);
    const auto mic = PlugMic(BaseSessionInfo::OrlaBasso, "O4");
    std::array<ChannelUID, 4> before;
    for (int slot = 0; slot < 4; ++slot)
        before[size_t(slot)] = Slot(slot).uid.Get();

    session->AddChannel(mic);
    session->AddChannel(kOtherMakers); // a fifth: numbered past the slots
    // Four channels that found a slot and two that did not make six signals.
    EXPECT_EQ(layoutChanges, 6);
    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_EQ(Slot(slot).uid.Get(), before[size_t(slot)]);
        EXPECT_EQ(Slot(slot).position.Get(), slot);
    }
    // The fallback slot must stay empty: it is not a fifth place for a channel that found no room.
    EXPECT_EQ(session->audioDeviceChannels[TaloPlexoSession::kFallbackSlot].uid.Get(), EmptyChannelUID());
}

TEST_F(ChannelLayout, SoundsChannelKeepsItsColourAndStaysUnplaced)
{
    MakeCounting();
    auto& s = session->soundsChannel;
    // Colour, name and mute are moved away from their defaults first, to show that adding the
    // channel puts them back.
    s.colour.Set(juce::Colour(0xFF0066FFu));
    s.name.Set("Jingles");
    s.mixes[2].mute.Set(true);
    // The second round adds a channel that is already present. It must come out the same and is
    // announced again.
    for (int i = 0; i < 2; ++i)
    {
        session->AddChannel(kSounds);
        EXPECT_EQ(s.uid.Get(), kSounds);
        EXPECT_EQ(ARGB(s), 0xFF9EFF00u);
        EXPECT_EQ(s.position.Get(), -1);
        EXPECT_EQ(s.name.Get(), "SOUNDS");
        EXPECT_FALSE(s.mixes[2].mute.Get());
    }
    EXPECT_EQ(layoutChanges, 2);

    session->RemoveChannel(kSounds);
    EXPECT_EQ(s.uid.Get(), EmptyChannelUID());
    // Unlike a freed slot, whose colour goes to 0, the sounds channel loses only its uid here and
    // keeps its name and colour.
    EXPECT_EQ(s.name.Get(), "SOUNDS");
    EXPECT_EQ(ARGB(s), 0xFF9EFF00u);
    EXPECT_EQ(layoutChanges, 3);
}

TEST_F(ChannelLayout, RemovingAnUnknownChannelDoesNothing)
{
    MakeCounting();
    session->AddChannel(kSystem);
    const auto cachedBefore = session->cachedDevices;
    // Each uid misses in its own way: a device never added, the system channel with another
    // bitmap, a virtual channel not in use, and another maker's device when there is none.
    for (const auto& uid : { CUID(99, 15, 1), CUID(4, 0, 2), kVirtual, CUID(0, 0, 1) })
        session->RemoveChannel(uid);
    // The one signal is from the channel added above.
    EXPECT_EQ(layoutChanges, 1);
    EXPECT_EQ(session->cachedDevices, cachedBefore);
    EXPECT_EQ(session->virtualChannels[0].uid.Get(), kSystem);
}

TEST_F(ChannelLayout, AddingWhileApplyingSessionDataIsNotAnnounced)
{
    MakeCounting();
    session->applyingSessionData = true;
    session->AddChannel(kSystem);
    session->AddChannel(kOtherMakers);
    EXPECT_EQ(layoutChanges, 0);
    session->RemoveChannel(kSystem); // removal announces regardless
    EXPECT_EQ(layoutChanges, 1);
    session->applyingSessionData = false;
}

TEST_F(ChannelLayout, EachLayoutChangeSavesOnce)
{
    MakeCounting(); // the fixture points Documents at a temporary folder
    const auto file = GetSessionFilePath();
    // The edits run in this order and lean on each other, since a channel can only be removed once
    // it is there. The last one finds its channel because the first other maker's device gets
    // number 0, which is kOtherMakers itself.
    const std::function<void()> edits[] = {
        [&] { session->AddChannel(kOtherMakers); },
        [&] { session->AddChannel(kSystem); },
        [&] { session->AddChannel(kSounds); },
        [&] { session->RemoveChannel(kSystem); },
        [&] { session->RemoveChannel(kOtherMakers); },
    };
    int n = 0;
    for (const auto& edit : edits)
    {
        // The file is deleted before each edit, so finding it afterwards proves that this very
        // edit wrote it.
        file.deleteFile();
        edit();
        session->FinishSaves(); // written beside the window's thread
        ++n;
        EXPECT_EQ(layoutChanges, n);
        EXPECT_EQ(sessionChanges, n);
        EXPECT_TRUE(file.existsAsFile()) << "edit " << n;
    }
}

} // namespace plexo::test
