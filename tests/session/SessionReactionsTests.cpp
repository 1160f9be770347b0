/*
 * Tests how a session reacts when a channel property, a setting or the set of devices changes.
 * Each test calls Make() first, since the session and its slots are used from there on, then
 * assigns channels to slots, sets one property and checks where the change arrives: the mixer's
 * buses, the device's record, or other properties of the channel. Signal counters show whether a
 * change was passed on even where the final values would look the same. Many tests first set a
 * property to another value, so that the Set under test is a real change.
 */
#include "MixerSessionFixture.h"

#include "devices/models/BrisaFx.h"
#include "session/DeviceNames.h"

#include <cmath>

namespace plexo::test {

class SessionReactions : public MixerSessionTest
{
protected:
    /** Plugs a microphone of `type` and puts it on `slot` as if bound; returns its record. */
    Session::Device& MicOnSlot(int slot, int type, std::uint32_t bitmap = 1, int headphoneIndex = -1)
    {
        // The serial text grows with each call, R1 then R2, so a test that plugs several devices
        // of one type never repeats one.
        auto& record = PlugRecord(type, "R" + std::to_string(++serial));
        // The channel's id is built from the record's own commsUID, which ties the slot to this
        // record; `bitmap` picks the input of the device.
        auto& c = Assign(slot, CUID(record.uid.commsUID, type, bitmap), headphoneIndex);
        c.product.Set(ProductOfType(type));
        return record;
    }

    /** Counts the emissions of a property's Changed signal. */
    template <typename P>
    static sigslot::scoped_connection Count(P& property, int& count)
    {
        // Counting lasts only as long as the returned connection, so the caller must keep it, and
        // `count` must outlive it because the lambda holds a reference.
        return property.Changed.connect([&count](const auto&) { ++count; });
    }

    int serial = 0;
};

TEST_F(SessionReactions, NonTaloChannelsMaskSetsStereo)
{
    Make();
    auto& c = session->audioDeviceChannels[1];
    // Stereo means at least two bits set, adjacent or not: 6 has bits 1 and 2, 0x80000001 has bits
    // 0 and 31, while 4 has a single bit.
    const std::pair<unsigned int, bool> cases[] = { { 6, true }, { 4, false }, { 3, true }, { 0, false }, { 0x80000001u, true } };
    for (const auto& [mask, stereo] : cases)
    {
        c.nonTaloChannelsMask.Set(mask);
        EXPECT_EQ(c.stereo.Get(), stereo) << mask;
    }
}

TEST_F(SessionReactions, MonitorSettingDisablesMix6OfAssignedChannelsOnly)
{
    Make();
    Assign(0, CUID(4242, 15));
    Assign(2, CUID(4243, 18));
    // Channel 1 starts disabled and channel 3 enabled, both unassigned, so a reaction that wrote
    // either value to every channel would show in one of them.
    session->audioDeviceChannels[1].mixes[6].disabled.Set(true);
    for (int setting : { 0, 1, 0 })
    {
        // Going through -1 makes the next Set a change whatever the property held; the run 0, 1, 0
        // then shows the exclusion being made, lifted and made again.
        monitorMixSetting.Set(-1);
        monitorMixSetting.Set(setting);
        const bool excluded = setting == 0;
        EXPECT_EQ(session->audioDeviceChannels[0].mixes[6].disabled.Get(), excluded);
        EXPECT_EQ(session->audioDeviceChannels[2].mixes[6].disabled.Get(), excluded);
        EXPECT_EQ(mixer.Find(kMix6, kDeviceChannel1)->mute.Get(), excluded);
        EXPECT_TRUE(session->audioDeviceChannels[1].mixes[6].disabled.Get()) << "unassigned: left alone";
        EXPECT_FALSE(session->audioDeviceChannels[3].mixes[6].disabled.Get()) << "unassigned: left alone";
        EXPECT_FALSE(session->audioDeviceChannels[0].mixes[5].disabled.Get());
    }
}

TEST_F(SessionReactions, SoundsLevelsBecomeClampedGains)
{
    Make();
    struct Case
    {
        int mix;
        float db;
        float gain;
    };
    // The level is clamped to -60..6 dB and then turned into 10^(dB/20): -80 becomes -60 and gives
    // 0.001, 10 becomes 6 and gives about 1.995, and -6 is in range and gives about 0.501.
    const Case cases[] = { { 2, -80.0f, 0.001f },
                           { 2, 10.0f, std::pow(10.0f, 6.0f / 20.0f) },
                           { 4, -6.0f, std::pow(10.0f, -6.0f / 20.0f) },
                           { 0, -60.0f, 0.001f } };
    for (const auto& k : cases)
    {
        session->soundsChannel.mixes[size_t(k.mix)].outputLevelDB.Set(k.db);
        EXPECT_NEAR(mixer.Find(MixTypePlexo(k.mix), kSoundsChannel)->level.Get(), k.gain, 1e-6f) << k.db;
    }
    mixer.missingBus[3] = true;
    session->soundsChannel.mixes[3].outputLevelDB.Set(-20.0f); // no bus: nothing to set, nothing fails
}

TEST_F(SessionReactions, WakingRebindsAssignedSlotsInSlotOrder)
{
    Make();
    // Devices that are gone: rebinding shows as the channel losing `connected`.
    Assign(3, CUID(4203, 15));
    // The slots are assigned in the order 3, 0, 2, so the expected 0, 2, 3 can only come from
    // walking the slots and not from the order of assignment.
    Assign(0, CUID(4200, 15));
    Assign(2, CUID(4202, 18));
    Assign(1, EmptyChannelUID()); // unassigned, marked connected: a rebind would clear it
    std::vector<int> order;
    std::vector<sigslot::scoped_connection> watches;
    for (int slot = 0; slot < 4; ++slot)
        watches.push_back(session->audioDeviceChannels[size_t(slot)].connected.Changed.connect(
            [&order, slot](const bool&) { order.push_back(slot); }));

    uiMode.Set(kRecordingsView);
    // Cleared after the mode is set, so that the true expected at the end comes from waking and
    // not from the change of view. Falling asleep must leave it false.
    mixer.recordingsViewActive = false;
    asleep.Set(true);
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(mixer.recordingsViewActive);

    asleep.Set(false);
    EXPECT_EQ(order, (std::vector<int> { 0, 2, 3 }));
    EXPECT_TRUE(session->audioDeviceChannels[1].connected.Get());
    EXPECT_TRUE(mixer.recordingsViewActive);
}

TEST_F(SessionReactions, RestoreDefaultsReachesTheRecordOnlyFor51_58_62)
{
    Make();
    for (int type = 15; type <= 24; ++type)
    {
        // Each round puts a new device on slot 0, and the connection below ends with the round, so
        // `requests` counts this record's signal alone.
        auto& record = MicOnSlot(0, type);
        int requests = 0;
        sigslot::scoped_connection w = record.audioFx.restoreDefaults.connect([&] { ++requests; });
        session->audioDeviceChannels[0].restoreDefaults();
        const auto product = ProductOfType(type);
        EXPECT_EQ(requests, (product == 51 || product == 58 || product == 62) ? 1 : 0) << product;
    }
    // A channel of such a product with no device: nothing to ask.
    auto& c = Assign(1, CUID(4242, 17));
    c.product.Set(51);
    c.restoreDefaults();
}

TEST_F(SessionReactions, HeadphoneLevelReadFromTheDevice)
{
    struct Case
    {
        std::uint16_t product;
        int headphoneIndex;
        std::uint8_t level;
        int mix;       // the mix that moves, -1 for none
        float db;
    };
    // For product 53 the device's 0..100 is spread evenly over -60..6 dB, and headphone index n
    // moves mix n + 1: level 50 at index 1 gives -60 + 0.66 * 50 = -27 dB on mix 2. Index -1 or
    // product 58 moves nothing.
    const Case cases[] = { { 53, 1, 50, 2, -27.0f }, { 53, 0, 100, 1, 6.0f }, { 53, 3, 0, 4, -60.0f },
                           { 53, -1, 50, -1, 0.0f }, { 58, 1, 50, -1, 0.0f } };
    Make();
    for (const auto& k : cases)
    {
        auto& record = MicOnSlot(0, 18);
        auto& c = session->audioDeviceChannels[0];
        c.product.Set(k.product);
        record.inputControl.level.Set(k.level);
        // The -10 dB baseline is written under the flag, as loaded session data would be; any mix
        // that differs from it afterwards was moved by the headphone index.
        session->applyingSessionData = true;
        for (int m = 1; m < 7; ++m)
            c.mixes[size_t(m)].outputLevelDB.Set(-10.0f);
        session->applyingSessionData = false;
        // MicOnSlot assigns index -1, so the case that sets -1 would otherwise be no change. Index
        // 7 itself moves none of the mixes checked.
        c.headphoneIndex.Set(7);
        c.headphoneIndex.Set(k.headphoneIndex);
        for (int m = 1; m < 7; ++m)
            EXPECT_NEAR(c.mixes[size_t(m)].outputLevelDB.Get(), m == k.mix ? k.db : -10.0f, 1e-4f)
                << k.product << " " << k.headphoneIndex << " mix " << m;
    }
    // The scale depends on the product: level 50 is -30 dB for 23 but -27 dB for 53.
    EXPECT_FLOAT_EQ(TaloPlexoSession::HeadphoneLevelFromDevice(23, 50), -30.0f);

    // Without its device the channel keeps the level it has.
    auto& c = Assign(1, CUID(4242, 18));
    c.product.Set(53);
    c.mixes[2].outputLevelDB.Set(-5.0f);
    c.headphoneIndex.Set(1);
    EXPECT_EQ(c.mixes[2].outputLevelDB.Get(), -5.0f);
}

TEST_F(SessionReactions, HighPassGoesToTheInputsFilter)
{
    struct Case
    {
        int type;
        std::uint32_t bitmap;
        int first, second; // signals of the record's hpf and hpf2
    };
    // On type 15 the bitmap chooses the filter, 1 for hpf and 2 for hpf2. Types 18 and 24 use hpf,
    // and type 22 passes nothing on.
    const Case cases[] = { { 15, 1, 1, 0 }, { 15, 2, 0, 1 }, { 18, 1, 1, 0 }, { 24, 1, 1, 0 }, { 22, 1, 0, 0 } };
    Make();
    for (const auto& k : cases)
    {
        auto& record = MicOnSlot(0, k.type, k.bitmap);
        int first = 0, second = 0;
        auto w1 = Count(record.hpf, first);
        auto w2 = Count(record.hpf2, second);
        record.hpf.Set(HighPassFiltrable { 2 });
        record.hpf2.Set(HighPassFiltrable { 2 });
        // Presetting the record may have signalled already, so the counts start again here. The
        // preset equals the last value set on the channel, which leaves the counts as the only
        // proof that a case was passed on.
        first = second = 0;
        auto& c = session->audioDeviceChannels[0];
        c.hpf.Set(HighPassFiltrable { 1 });
        c.hpf.Set(HighPassFiltrable { 2 }); // what the record holds: announced all the same
        EXPECT_EQ(first, 2 * k.first) << k.type << " " << k.bitmap;
        EXPECT_EQ(second, 2 * k.second) << k.type << " " << k.bitmap;
        EXPECT_EQ(record.hpf.Get().value, 2u);
    }
}

TEST_F(SessionReactions, ProcessingChangeGoesToTheDeviceExceptWhileApplying)
{
    Make();
    auto& record = MicOnSlot(0, 15);
    auto& c = session->audioDeviceChannels[0];
    int sent = 0;
    auto w1 = Count(record.audioFx.compressor, sent);
    auto w2 = Count(record.audioFx.noiseGate, sent);
    auto w3 = Count(record.audioFx.sheenex, sent);
    auto w4 = Count(record.audioFx.bassolo, sent);
    // Flips `enabled` from the channel's present value, so each call changes all four effects,
    // also after a call whose changes were not sent on.
    const auto toggle = [&c] {
        auto comp = c.compressor.Get();
        comp.enabled = !comp.enabled;
        c.compressor.Set(comp);
        auto gate = c.noiseGate.Get();
        gate.enabled = !gate.enabled;
        c.noiseGate.Set(gate);
        auto sheen = c.sheenex.Get();
        sheen.enabled = !sheen.enabled;
        c.sheenex.Set(sheen);
        auto bass = c.bassolo.Get();
        bass.enabled = !bass.enabled;
        c.bassolo.Set(bass);
    };

    session->applyingSessionData = true;
    toggle();
    session->applyingSessionData = false;
    EXPECT_EQ(sent, 0);

    toggle();
    // The four effects share one counter: a single toggle outside the flag adds exactly one signal
    // for each. The first toggle, made under the flag, is not sent later.
    EXPECT_EQ(sent, 4);
    EXPECT_EQ(record.audioFx.compressor.Get().enabled, c.compressor.Get().enabled);
    EXPECT_EQ(record.audioFx.noiseGate.Get().enabled, c.noiseGate.Get().enabled);
    EXPECT_EQ(record.audioFx.sheenex.Get().enabled, c.sheenex.Get().enabled);
    EXPECT_EQ(record.audioFx.bassolo.Get().enabled, c.bassolo.Get().enabled);
}

TEST_F(SessionReactions, TransmitterTakesTheReceiversProductAndItsDefaultName)
{
    struct Case
    {
        std::uint32_t channel;
        std::uint16_t oldProduct, newProduct;
        const char* name; // null: the old default name
        juce::String expected;
    };
    // A name is replaced only if it is the old product's default: with channel 1 going from 31 to
    // 70 it becomes "Mirvex TX1", but "Guest mic" stays. The number in the name follows the
    // channel.
    const Case cases[] = {
        { 1, 31, 70, nullptr, "Mirvex TX1" },
        { 2, 42, 88, nullptr, "Prova TX2" },
        { 1, 31, 70, "Guest mic", "Guest mic" },
        { 1, 70, 70, "Mirvex TX1", "Mirvex TX1" },
    };
    Make();
    auto& record = session->devices.back(); // stands for the record of the receiver's first transmitter
    record.uid = { 4300, BaseSessionInfo::Transmitter1 };
    for (const auto& k : cases)
    {
        auto& c = Assign(1, CUID(4300, 13, k.channel));
        // The product and name are read when `connected` turns true, so it has to be false while
        // the old values and the record are prepared.
        c.connected.Set(false);
        c.product.Set(k.oldProduct);
        c.name.Set(k.name != nullptr ? juce::String(k.name) : GetWirelessTxName(int(k.channel), k.oldProduct));
        record.wireless.transmitterProduct.Set(k.newProduct);
        c.connected.Set(true);
        EXPECT_EQ(c.product.Get(), k.newProduct);
        EXPECT_EQ(c.name.Get(), k.expected);
    }
    // Not a transmitter behind a receiver: product and name stay.
    auto& mic = Assign(2, CUID(4301, 15));
    mic.connected.Set(false);
    mic.product.Set(35);
    mic.name.Set("Wexo II TX1");
    mic.connected.Set(true);
    EXPECT_EQ(mic.product.Get(), 35);
    EXPECT_EQ(mic.name.Get(), "Wexo II TX1");
    record.uid = {};
}

TEST_F(SessionReactions, ConnectingReadsOnBoardProcessingSupport)
{
    Make();
    auto& record = MicOnSlot(0, 15);
    auto& c = session->audioDeviceChannels[0];
    ASSERT_TRUE(SupportsBrisaFx(rig.Devices(), record.uid.commsUID));
    c.connected.Set(false);
    // Set to the opposite of what is expected, here and for `gone` below, so the result must come
    // from connecting. With no device to ask, support reads as false.
    c.supportsBrisaFx.Set(false);
    c.connected.Set(true);
    EXPECT_TRUE(c.supportsBrisaFx.Get());

    auto& gone = Assign(1, CUID(4242, 15));
    gone.connected.Set(false);
    gone.supportsBrisaFx.Set(true);
    gone.connected.Set(true);
    EXPECT_FALSE(gone.supportsBrisaFx.Get());
    gone.supportsBrisaFx.Set(true);
    gone.connected.Set(false);
    EXPECT_TRUE(gone.supportsBrisaFx.Get()) << "nothing happens when the device goes";
}

TEST_F(SessionReactions, UpdateRequirementFollowsTargetAndTransmitterRemovals)
{
    Make();
    offers.push_back({ 35, FirmwareVersion { 9, 0, 0 }, "Embrelo", FirmwareVersion { 9, 0, 0 }, true });
    auto old = Plug(35, "OLD"); // older than the offer
    plugged.push_back(old);
    auto& c = Assign(1, CUID(rig.TargetOf(*old), 15));
    auto& other = Assign(0, CUID(4242, 15));
    // The offer and the older device are both there, yet nothing is required so far: the
    // requirement is worked out again on a removal, even of target 9999, which is not the one
    // `other` names.
    EXPECT_FALSE(c.updateRequired.Get());

    rig.Devices().TargetRemoved(9999);
    EXPECT_TRUE(c.updateRequired.Get());
    EXPECT_FALSE(c.connected.Get()) << "bound again: a device that needs an update is not bound";
    // No device is plugged for 4242, so binding this channel again would clear `connected`; that
    // it is still true shows only channels whose requirement changed are bound again.
    EXPECT_TRUE(other.connected.Get()) << "unchanged requirement: not bound again";
    for (int m = 0; m < 7; ++m)
        EXPECT_TRUE(mixer.Find(MixTypePlexo(m), kDeviceChannel2)->mute.Get());

    offers.clear();
    session->TransmitterRemoved(BaseSessionInfo::UID { 4300, BaseSessionInfo::Transmitter1 });
    EXPECT_FALSE(c.updateRequired.Get());
    EXPECT_TRUE(other.connected.Get());
}

TEST_F(SessionReactions, PadGoesToTheDeviceUnlessBindingOrSyncing)
{
    Make();
    auto& record = MicOnSlot(0, 21);
    auto& c = session->audioDeviceChannels[0];
    int sent = 0;
    auto w = Count(record.viskoStilo.pad, sent);
    c.pad.Set(true);
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(record.viskoStilo.pad.Get());
    EXPECT_FALSE(session->syncingDeviceSetting);

    // Either flag alone must hold the pad back. Inverting the channel's value makes both rounds
    // real changes, true to false and then false to true, while the record keeps its true.
    for (bool* flag : { &session->bindingInProgress, &session->syncingDeviceSetting })
    {
        *flag = true;
        c.pad.Set(!c.pad.Get());
        *flag = false;
    }
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(record.viskoStilo.pad.Get());
}

TEST_F(SessionReactions, HfBoostAndTrimwiseGoToTheRecord)
{
    Make();
    auto& tenor = MicOnSlot(0, 19);
    session->audioDeviceChannels[0].hfBoost.Set(true);
    EXPECT_TRUE(tenor.orlaTenor.hfBoost.Get());

    auto& c = session->audioDeviceChannels[0];
    // A bare number is cast so that the check rests on the value being passed on as it is: 7 in, 7
    // out.
    c.trimwise.Set(static_cast<WirelessDevice::TrimwiseMode>(7));
    EXPECT_EQ(int(tenor.wireless.trimwiseMode.Get()), 7);

    // No device: the write lands in the shared empty record, which the next failed lookup puts back first.
    auto& gone = Assign(1, CUID(4242, 13));
    gone.trimwise.Set(static_cast<WirelessDevice::TrimwiseMode>(0));
    gone.hfBoost.Set(true);
    // The lookup of 4999 finds no device and so resets the shared empty record: it reads 2, not
    // the 0 written through `gone`. The real device's record keeps its 7.
    EXPECT_EQ(int(session->GetModelInfo({ 4999, 13 }).trimwiseMode.Get()), 2);
    EXPECT_EQ(int(tenor.wireless.trimwiseMode.Get()), 7);
}

} // namespace plexo::test
