/*
 * Checks how settings travel between a live session and the plain SessionData record, in both
 * directions. Most tests call Make, fill slots through Assign or SetSessionData, then read the
 * channels back directly or through GetSessionData. The flag passed to SetSessionData separates a
 * full apply, where the record's cachedDevices replace the session's, from a partial one, where
 * the session keeps its own and adds devices that leave. Other tests call
 * FillAudioDeviceChannelData, which completes a single record from a plugged device and from those
 * remembered switches. The uid ties these together, since it is the key for devices and memory,
 * and its bitmap decides the channel mask.
 */
#include "MixerSessionFixture.h"

#include "session/SessionFile.h"
#include "session/SessionSnapshot.h"

namespace plexo::test {

namespace {

// Gives a record with only the identity, place and name set. The remaining fields keep their
// defaults, so a test that checks another field must first set it or rely on that default.
SessionData::AudioDeviceChannelData DeviceRecord(ChannelUID uid, int position)
{
    SessionData::AudioDeviceChannelData r;
    r.uid = uid;
    r.position = position;
    r.name = "Mic";
    return r;
}

/** Counts the Changing and Changed signals of one property. */
template <typename P>
struct SignalCount
{
    // Both slots capture this, so an object must stay at the address where it was built. A vector
    // of these therefore holds unique_ptr, as its growth would otherwise move the counters away
    // from the lambdas that increment them.
    explicit SignalCount(P& p)
        : changing(p.Changing.connect([this](const auto&) { ++changingCount; })),
          changed(p.Changed.connect([this](const auto&) { ++changedCount; }))
    {
    }
    int changingCount = 0;
    int changedCount = 0;
    // Declared after the counters, so they are connected once the counters are zero and
    // disconnected before the counters go away.
    sigslot::scoped_connection changing, changed;
};

} // namespace

class SessionSnapshot : public MixerSessionTest
{
};

// Fills one slot out of four with values unlike the defaults, so a mix-up between slots or a field
// left uncopied shows either in record 2 or in its three untouched neighbours.
TEST_F(SessionSnapshot, OnlySlotTwoFilledGivesFourRecords)
{
    auto& s = Make();
    auto& c = Assign(2, CUID(40, 18, 6));
    c.name.Set(juce::String::fromUTF8("Gäst"));
    c.position.Set(1);
    c.colour.Set(juce::Colour(0x80FF0102u));
    c.mixes[3].outputLevelDB.Set(-7.5f);
    c.mixes[3].link.Set(false);
    // Three values wider than a byte follow in this block. Saving keeps the low byte: 0x1203
    // becomes 0x03, the mode 0x105 becomes 0x05 and the channel count 0x102 becomes 0x02.
    c.hpf.Set(HighPassFiltrable { 0x1203u });
    c.trimwise.Set(static_cast<WirelessDevice::TrimwiseMode>(0x105));
    c.numDeviceChannels.Set(0x102);
    c.headphoneIndex.Set(1);
    c.nonTaloChannelsMask.Set(1); // the record takes the uid's bitmap instead

    SessionData data;
    data.version = 7; // kept
    // The lists start longer than the session needs. GetSessionData must cut them from 9 to 4 and
    // from 5 to 2, so a record can be reused without old entries trailing behind.
    data.audioDevices.resize(9);
    data.virtualDevices.resize(5);
    data.sounds.version = 0; // kept
    s.GetSessionData(data);

    EXPECT_EQ(data.version, 7);
    ASSERT_EQ(data.audioDevices.size(), 4u);
    const SessionData::AudioDeviceChannelData fresh;
    // An unassigned slot is still written, as a record without a device: position and headphone
    // index are -1, while trimwise is 2 and the mask is 1. Loaders can thus rely on the list index
    // being the slot number.
    for (int slot : { 0, 1, 3 })
    {
        const auto& r = data.audioDevices[size_t(slot)];
        SCOPED_TRACE(slot);
        EXPECT_EQ(r.uid, ChannelUID {});
        EXPECT_EQ(r.version, 2);
        EXPECT_EQ(r.position, -1);
        EXPECT_TRUE(r.name.empty());
        EXPECT_EQ(r.mixes, fresh.mixes);
        EXPECT_EQ(r.trimwise, 2);
        EXPECT_EQ(r.headphoneIndex, -1);
        EXPECT_EQ(r.product, 0);
        EXPECT_EQ(r.nonTaloChannelsMask, 1u);
    }
    const auto& r = data.audioDevices[2];
    EXPECT_EQ(r.uid, CUID(40, 18, 6));
    // The saved name is UTF-8, where ä takes the two bytes C3 A4. The second escape ends before
    // the s because s is not a hexadecimal digit.
    EXPECT_EQ(r.name, "G\xC3\xA4st");
    EXPECT_EQ(r.position, 1);
    EXPECT_EQ(r.colour, 0x80FF0102u);
    EXPECT_EQ(r.mixes[3].outputLevelDB, -7.5f);
    EXPECT_FALSE(r.mixes[3].link);
    EXPECT_EQ(r.hpf, 0x03);      // the low 8 bits
    EXPECT_EQ(r.trimwise, 0x05);
    EXPECT_EQ(r.numDeviceChannels, 0x02);
    EXPECT_EQ(r.headphoneIndex, 1);
    EXPECT_EQ(r.nonTaloChannelsMask, 6u);
    EXPECT_EQ(r.compressor.enabled, 1); // the constructed switches
    EXPECT_EQ(r.noiseGate.enabled, 0);

    // Nothing above touched the virtual channels or the sounds channel, so these names, levels,
    // uids and colours are what the session has right after Make.
    ASSERT_EQ(data.virtualDevices.size(), 2u);
    EXPECT_EQ(data.virtualDevices[0].name, "SYSTEM");
    EXPECT_EQ(data.virtualDevices[1].name, "VIRTUAL");
    EXPECT_EQ(data.virtualDevices[1].inputLevelDB, -12.0f);
    EXPECT_EQ(data.sounds.version, 0);
    EXPECT_EQ(data.sounds.uid, CUID(8, 0, 1));
    EXPECT_EQ(data.sounds.colour, 0xFF9EFF00u);
}

// The bitmap inside the uid is the one source of the mask. The property on the channel is ignored
// when saving, and the stored mask is ignored when applying.
TEST_F(SessionSnapshot, SavedMaskIsTheUidBitmap)
{
    auto& s = Make();
    // Covers single bits, neighbouring bits, a pair higher up (24 is bits 3 and 4) and the top
    // bit, which would be lost or turn negative if the mask passed through a narrower or signed
    // type.
    const std::uint32_t bitmaps[] = { 1, 2, 3, 6, 24, 0x80000000u };
    for (std::uint32_t bitmap : bitmaps)
    {
        auto& c = Assign(0, CUID(3, 15, bitmap));
        // Flipping the low eight bits makes the property differ from the bitmap in each case, for
        // example 6 gives 0xF9. A save that copied the property would fail.
        c.nonTaloChannelsMask.Set(bitmap ^ 0xFFu);
        SessionData data;
        s.GetSessionData(data);
        EXPECT_EQ(data.audioDevices[0].nonTaloChannelsMask, bitmap);

        // Applied back, the mask follows the uid as well, whatever the record stored.
        data.audioDevices[0].nonTaloChannelsMask = 0;
        s.SetSessionData(data, true);
        EXPECT_EQ(c.nonTaloChannelsMask.Get(), bitmap);
    }
}

// The applied record comes back unchanged apart from what the session's own rules decide. Those
// differences are written into the expected record before the comparison, so a new rule that
// alters a field on apply has to be added here too.
TEST_F(SessionSnapshot, ApplyAndSnapshotRoundTrip)
{
    auto& s = Make();
    SessionData data = FourDeviceRecord();
    s.SetSessionData(data, true);

    SessionData back;
    s.GetSessionData(back);
    // Mix 6 of the occupied slots follows the monitor setting (microphones excluded here).
    for (size_t slot = 0; slot < 3; ++slot)
        data.audioDevices[slot].mixes[6].disabled = true;
    // The saved mask is the uid's bitmap.
    data.audioDevices[3].nonTaloChannelsMask = 1;
    // Comparing the XML covers each field that reaches the file in one step, and a failure shows
    // the differing text.
    EXPECT_EQ(WriteSessionXml(back), WriteSessionXml(data));
    EXPECT_TRUE(mixer.HeadphoneMute().Get());
}

// Old records count the bitmap from zero, so applying version 0 adds one: stored 0 becomes 1, 1
// becomes 2 and 2 becomes 3. Versions 1 and 2 are taken as they stand, for example 6 stays 6.
TEST_F(SessionSnapshot, VersionZeroRecordsHoldTheBitmapOneLower)
{
    struct Case
    {
        std::int32_t version;
        std::uint32_t stored;
        std::uint32_t applied;
    };
    const Case cases[] = { { 0, 1, 2 }, { 0, 0, 1 }, { 0, 2, 3 }, { 1, 1, 1 }, { 2, 1, 1 }, { 2, 6, 6 } };
    auto& s = Make();
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << k.version << " bitmap " << k.stored);
        SessionData data;
        data.audioDevices.push_back(DeviceRecord(CUID(1, 13, k.stored), 0));
        // The version belongs to each channel record, not to the whole SessionData, so the device,
        // the virtual channel and the sounds channel are each given it and each must convert its
        // own uid.
        data.audioDevices[0].version = k.version;
        data.virtualDevices.resize(1);
        data.virtualDevices[0].version = k.version;
        data.virtualDevices[0].uid = CUID(4, 0, k.stored);
        data.sounds.version = k.version;
        data.sounds.uid = CUID(8, 0, k.stored);
        s.SetSessionData(data, true);
        EXPECT_EQ(s.audioDeviceChannels[0].uid.Get(), CUID(1, 13, k.applied));
        EXPECT_EQ(s.audioDeviceChannels[0].nonTaloChannelsMask.Get(), k.applied);
        EXPECT_EQ(s.virtualChannels[0].uid.Get(), CUID(4, 0, k.applied));
        EXPECT_EQ(s.soundsChannel.uid.Get(), CUID(8, 0, k.applied));
    }
}

// Listeners rely on uid signals even when the value is the same, so an apply must announce uids
// without comparing them. Device slots are announced again once the apply is over, when listeners
// may act on the complete session.
TEST_F(SessionSnapshot, UidSignalsFireTwicePerDeviceSlotOncePerOtherChannel)
{
    auto& s = Make();
    SessionData data;
    data.audioDevices = { DeviceRecord(CUID(11, 13), 0), DeviceRecord(CUID(12, 13), 1), DeviceRecord({}, 2),
                          DeviceRecord(CUID(14, 13), 3) };
    data.virtualDevices.resize(2);
    data.virtualDevices[0].uid = CUID(4, 0);
    data.virtualDevices[1].uid = CUID(5, 0);
    data.sounds.uid = CUID(8, 0);
    s.SetSessionData(data, true);

    // The same record again: every uid equals the stored one and is announced all the same.
    std::vector<std::unique_ptr<SignalCount<Property<ChannelUID>>>> counts;
    std::vector<std::pair<int, bool>> duringApply; // slot and the flag seen by the changed slot
    for (int slot = 0; slot < 4; ++slot)
    {
        counts.push_back(std::make_unique<SignalCount<Property<ChannelUID>>>(s.audioDeviceChannels[size_t(slot)].uid));
        // Swaps the plain counter for one that also notes the slot and the applying flag, while
        // still counting. The pointer n is captured by value because counts grows during the loop;
        // the objects it points to stay where they are.
        counts.back()->changed.disconnect();
        counts.back()->changed = s.audioDeviceChannels[size_t(slot)].uid.Changed.connect(
            [&, slot, n = counts.back().get()](const ChannelUID&) {
                ++n->changedCount;
                duringApply.emplace_back(slot, s.applyingSessionData);
            });
    }
    // The record lists two virtual devices, so the third channel serves as the control: it
    // receives no record and must stay silent.
    SignalCount<Property<ChannelUID>> first(s.virtualChannels[0].uid), second(s.virtualChannels[1].uid),
        fallback(s.virtualChannels[2].uid), sounds(s.soundsChannel.uid);
    s.SetSessionData(data, true);

    // Slot 2 holds an empty uid and still gets both rounds, so a listener also hears about slots
    // without a device.
    for (const auto& n : counts)
    {
        EXPECT_EQ(n->changingCount, 2);
        EXPECT_EQ(n->changedCount, 2);
    }
    for (auto* n : { &first, &second, &sounds })
    {
        EXPECT_EQ(n->changingCount, 1);
        EXPECT_EQ(n->changedCount, 1);
    }
    EXPECT_EQ(fallback.changedCount, 0);
    // Inside the apply first (flag set), then slots 0 to 3 in order with the flag clear.
    const std::vector<std::pair<int, bool>> expected { { 0, true },  { 1, true },  { 2, true },  { 3, true },
                                                       { 0, false }, { 1, false }, { 2, false }, { 3, false } };
    EXPECT_EQ(duringApply, expected);
    EXPECT_FALSE(s.applyingSessionData);
}

// A listener that reacts to the uid reads the rest of the channel at once. If the uid were
// announced before the name, headphone index and mixes were set, it would pick up the values of
// the previous device.
TEST_F(SessionSnapshot, ChangedUidIsAnnouncedOnlyOnceTheChannelHoldsTheRecord)
{
    auto& s = Make();
    auto& c = s.audioDeviceChannels[1];
    std::vector<std::string> seen;
    sigslot::scoped_connection watch = c.uid.Changed.connect([&](const ChannelUID& u) {
        // Captures what the listener can see at the moment of the signal. The expected text
        // formats -3.0f through the same std::to_string, so the number of decimals cannot cause a
        // mismatch.
        seen.push_back(std::to_string(u.sessionUID.commsUID) + " " + c.name.Get().toStdString() + " "
                       + std::to_string(c.headphoneIndex.Get()) + " " + std::to_string(c.mixes[2].outputLevelDB.Get()));
    });
    SessionData data;
    data.audioDevices = { DeviceRecord({}, -1), DeviceRecord(CUID(21, 13), 0) };
    data.audioDevices[1].name = "Host";
    data.audioDevices[1].headphoneIndex = 2;
    data.audioDevices[1].mixes[2].outputLevelDB = -3.0f;
    s.SetSessionData(data, false);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "21 Host 2 " + std::to_string(-3.0f));
    EXPECT_EQ(seen[1], seen[0]);
}

// currentMix mirrors the mix chosen by selectedMix. The selection is made before the apply, so the
// new values of mix 4 must reach the mirror without another change of selection.
TEST_F(SessionSnapshot, CurrentMixShowsTheSelectedMixOfTheRecord)
{
    auto& s = Make();
    s.selectedMix.Set(kMix4);
    SessionData data;
    data.audioDevices = { DeviceRecord(CUID(1, 13), 0) };
    data.audioDevices[0].mixes[4] = { -20.0f, true, false, false };
    data.virtualDevices.resize(2);
    data.virtualDevices[1].mixes[4] = { -9.0f, false, true, true };
    data.sounds.mixes[4] = { 3.0f, true, true, false };
    s.SetSessionData(data, true);
    auto shows = [](const plexo::SessionChannel& c, SessionData::ChannelMixData m) {
        const auto& v = c.currentMix;
        return v.outputLevelDB.Get() == m.outputLevelDB && v.mute.Get() == m.mute && v.disabled.Get() == m.disabled
               && v.link.Get() == m.link;
    };
    EXPECT_TRUE(shows(s.audioDeviceChannels[0], { -20.0f, true, false, false }));
    EXPECT_TRUE(shows(s.virtualChannels[1], { -9.0f, false, true, true }));
    EXPECT_TRUE(shows(s.soundsChannel, { 3.0f, true, true, false }));
    // The mixer works with linear gain: -20 dB is 10^(-20/20), which is 0.1. The channel is muted
    // as well, and the level keeps its value regardless.
    EXPECT_FLOAT_EQ(mixer.Find(kMix4, kDeviceChannel1)->level.Get(), 0.1f);
}

// When an edit removes a device, its four processing switches are stored under its uid, so they
// return with the device. Moving a device to another slot does not count as leaving.
TEST_F(SessionSnapshot, PartialApplyRemembersTheSwitchesOfDevicesThatLeave)
{
    auto& s = Make();
    SessionData first;
    first.audioDevices = { DeviceRecord(CUID(1, 13), 0), DeviceRecord(CUID(2, 18, 2), 1), DeviceRecord(CUID(3, 13), 2) };
    first.audioDevices[1].compressor.enabled = 0;
    first.audioDevices[1].noiseGate.enabled = 1;
    first.audioDevices[1].sheenex.enabled = 1;
    first.audioDevices[1].bassolo.enabled = 0;
    first.cachedDevices[CUID(99, 16)] = CachedDevice { false, false, false, false };
    s.SetSessionData(first, true);
    EXPECT_EQ(s.cachedDevices, first.cachedDevices); // full: the record's memory replaces the session's

    // The wizard leaves slot 1's device out; slot 0 keeps its device on another slot, slot 2 keeps its own.
    SessionData edit;
    edit.audioDevices = { DeviceRecord(CUID(3, 13), 0), DeviceRecord({}, -1), DeviceRecord(CUID(1, 13), 2) };
    edit.cachedDevices.clear(); // ignored by a partial apply
    s.SetSessionData(edit, false);
    // Two entries are expected: the one for 99 from the full apply and the one for device 2.
    // Devices 1 and 3 only traded slots and add nothing.
    EXPECT_EQ(s.cachedDevices.size(), 2u);
    EXPECT_EQ(s.cachedDevices.count(CUID(99, 16)), 1u);
    // Checked before the lookup below, because operator[] on the map would insert a default entry
    // for a missing key.
    ASSERT_EQ(s.cachedDevices.count(CUID(2, 18, 2)), 1u);
    EXPECT_EQ(s.cachedDevices[CUID(2, 18, 2)], (CachedDevice { false, true, true, false }));
    EXPECT_EQ(s.cachedDevices.count(CUID(2, 18, 1)), 0u); // the bitmap is part of the key

    // The device comes back with a record that knows nothing of its earlier switches, and the fill
    // takes them from memory: compressor and bassolo off, noise gate and sheenex on.
    SessionData::AudioDeviceChannelData back = DeviceRecord(CUID(2, 18, 2), 0);
    s.FillAudioDeviceChannelData(back, false);
    EXPECT_EQ(back.compressor.enabled, 0);
    EXPECT_EQ(back.noiseGate.enabled, 1);
    EXPECT_EQ(back.sheenex.enabled, 1);
    EXPECT_EQ(back.bassolo.enabled, 0);

    // A slot the partial record does not reach keeps its state.
    SessionData shorter;
    shorter.audioDevices = { DeviceRecord(CUID(3, 13), 0) };
    // Two rules meet here. Slots beyond the end of a partial record stay untouched, yet leaving is
    // judged by whether the uid appears in the new record, so device 1 is remembered while slot 2
    // still holds it.
    s.SetSessionData(shorter, false);
    EXPECT_EQ(s.audioDeviceChannels[2].uid.Get(), CUID(1, 13));
    EXPECT_EQ(s.cachedDevices.count(CUID(1, 13)), 1u); // left the record, though not its slot
}

// A device seen for the first time gets the default switches, and these go into the memory at
// once. Its mixes start over too, whatever the record held before.
TEST_F(SessionSnapshot, FillForANewDeviceRemembersTheDefaultSwitches)
{
    auto& s = Make();
    auto r = DeviceRecord(CUID(5, 13), 0);
    r.mixes[0] = { -30.0f, true, true, false };
    r.mixes[6] = { 4.0f, true, false, false };
    s.FillAudioDeviceChannelData(r, true);
    ASSERT_EQ(s.cachedDevices.count(CUID(5, 13)), 1u);
    EXPECT_EQ(s.cachedDevices[CUID(5, 13)], (CachedDevice { true, false, true, true }));
    EXPECT_EQ(r.compressor.enabled, 1);
    EXPECT_EQ(r.noiseGate.enabled, 0);
    EXPECT_EQ(r.sheenex.enabled, 1);
    EXPECT_EQ(r.bassolo.enabled, 1);
    // Each mix returns to 0 dB, unmuted and linked, so the -30 dB of mix 0 and the 4 dB of mix 6
    // are gone. Mix 6 alone starts disabled.
    for (size_t m = 0; m < 7; ++m)
        EXPECT_EQ(r.mixes[m], (SessionData::ChannelMixData { 0.0f, false, m == 6, true })) << m;

    // Another maker's device: no switches, no memory; only the mixes.
    auto other = DeviceRecord(CUID(1, 0), 1);
    other.isNonTaloDevice = true;
    other.mixes[2].mute = true;
    s.FillAudioDeviceChannelData(other, false);
    EXPECT_EQ(s.cachedDevices.count(CUID(1, 0)), 0u);
    EXPECT_EQ(other.compressor.enabled, 0);
    EXPECT_EQ(other.mixes[6].disabled, false);
    EXPECT_FALSE(other.mixes[2].mute);
}

// Which hardware settings are copied depends on the product number, and fields that a product does
// not take must keep what the record had. The device therefore holds values that differ from the
// starting ones.
TEST_F(SessionSnapshot, FillTakesTheDeviceSettingsByProduct)
{
    Make();
    auto& record = PlugRecord(18, "F1");
    // Two filter settings share this value, 1 in the high byte and 4 in the low byte. Products 26
    // and 35 take the high one; 28, 51, 53 and 58 take the low one.
    record.hpf.Set(HighPassFiltrable { 0x0104u });
    record.viskoStilo.hfBoost.Set(true);
    record.viskoLite2.pad.Set(true);
    record.viskoLite2.hfBoost.Set(true);
    record.cardova.hfBoost.Set(true);
    record.orlaTenor.hfBoost.Set(true);
    // A lavGain of 0 reads as pad on for products 31, 42 and 46. Further down a gain of 3 turns
    // the pad off for product 31.
    record.wireless.lavGain.Set(0);
    record.wireless.trimwiseMode.Set(static_cast<WirelessDevice::TrimwiseMode>(1));
    const auto uid = CUID(record.uid.commsUID, 18);

    struct Case
    {
        std::uint16_t product;
        bool pad;
        std::uint8_t hpf;
        bool hfBoost;
        std::uint8_t trimwise;
    };
    // The record starts with pad false, hpf 9, hfBoost false, trimwise 2.
    const Case cases[] = {
        { 26, true, 1, true, 2 },  { 28, true, 4, true, 2 },   { 31, true, 9, false, 2 }, { 42, true, 9, false, 2 },
        { 46, true, 9, false, 2 }, { 35, false, 1, false, 2 }, { 51, false, 4, false, 2 }, { 53, false, 4, true, 2 },
        { 58, false, 4, true, 2 }, { 70, false, 9, false, 1 }, { 88, false, 9, false, 1 }, { 60, false, 9, false, 2 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.product);
        auto r = DeviceRecord(uid, 0);
        r.product = k.product;
        // 9 matches neither filter byte, so a product that leaves the filter alone is easy to tell
        // from one that copies it.
        r.hpf = 9;
        session->FillAudioDeviceChannelData(r, false);
        EXPECT_EQ(r.pad, k.pad);
        EXPECT_EQ(r.hpf, k.hpf);
        EXPECT_EQ(r.hfBoost, k.hfBoost);
        EXPECT_EQ(r.trimwise, k.trimwise);
    }

    record.wireless.lavGain.Set(3);
    // Modes are translated rather than copied: 1 was saved as 1 above, while 2 is saved as 0 for
    // product 70. Product 31 takes no mode and keeps the record's 2.
    record.wireless.trimwiseMode.Set(static_cast<WirelessDevice::TrimwiseMode>(2));
    for (std::uint16_t product : { 31, 70 })
    {
        auto r = DeviceRecord(uid, 0);
        r.product = product;
        r.pad = true;
        session->FillAudioDeviceChannelData(r, false);
        EXPECT_EQ(r.pad, product != 31);
        EXPECT_EQ(r.trimwise, product == 70 ? 0 : 2);
    }

    // No record for the uid: the settings read as defaults.
    auto absent = DeviceRecord(CUID(record.uid.commsUID + 1, 18), 0);
    absent.product = 53;
    absent.hfBoost = true;
    session->FillAudioDeviceChannelData(absent, false);
    EXPECT_FALSE(absent.hfBoost);
    EXPECT_EQ(absent.hpf, 0);
}

// The uid's bitmap selects the input whose gain is read. Bitmap 2 gives the second input's 7 dB,
// and so does bitmap 3 while the first input has no gain control.
TEST_F(SessionSnapshot, FillTakesTheInputGainOfTheDevicesInput)
{
    Make();
    auto& record = PlugRecord(15, "G1");
    record.inputGain.gainDB.Set(-4.0f);
    record.inputGain2.gainDB.Set(7.0f);
    record.inputGain2.hasGainControl.Set(true);
    struct Case
    {
        std::uint32_t bitmap;
        float level;
    };
    // The first input has no gain control: the record's own level stays.
    for (const Case& k : { Case { 1, 1.5f }, Case { 2, 7.0f }, Case { 3, 7.0f } })
    {
        auto r = DeviceRecord(CUID(record.uid.commsUID, 15, k.bitmap), 0);
        r.inputLevelDB = 1.5f;
        session->FillAudioDeviceChannelData(r, false);
        EXPECT_EQ(r.inputLevelDB, k.level) << k.bitmap;
    }
    // Once the first input reports a gain control, bitmap 1 takes its -4 dB, which shows that the
    // flag and not the gain value held it back before.
    record.inputGain.hasGainControl.Set(true);
    auto r = DeviceRecord(CUID(record.uid.commsUID, 15, 1), 0);
    session->FillAudioDeviceChannelData(r, false);
    EXPECT_EQ(r.inputLevelDB, -4.0f);
}

// For a slot with a device, the monitor setting overrides what the record says about mix 6:
// setting 0 disables it, setting 1 enables it.
TEST_F(SessionSnapshot, MonitorSettingDecidesMixSixOfOccupiedSlots)
{
    for (int setting : { 0, 1 })
    {
        SCOPED_TRACE(setting);
        monitorMixSetting.Set(setting);
        auto& s = Make();
        SessionData data;
        data.audioDevices = { DeviceRecord(CUID(1, 13), 0), DeviceRecord({}, -1), DeviceRecord(CUID(2, 0, 3), 1) };
        // The record states the opposite of the expected result: enabled for setting 0, disabled
        // for setting 1. Simply copying the record would fail in both passes.
        data.audioDevices[0].mixes[6].disabled = setting != 0;
        data.audioDevices[1].mixes[6].disabled = true;
        data.audioDevices[2].mixes[6].disabled = setting != 0;
        s.SetSessionData(data, true);
        EXPECT_EQ(s.audioDeviceChannels[0].mixes[6].disabled.Get(), setting == 0);
        EXPECT_TRUE(s.audioDeviceChannels[1].mixes[6].disabled.Get()); // unassigned: as the record says
        EXPECT_EQ(s.audioDeviceChannels[2].mixes[6].disabled.Get(), setting == 0);
        EXPECT_FALSE(s.audioDeviceChannels[3].mixes[6].disabled.Get());
        session.reset();
    }
}

// A session has three virtual channels, but only the first two exchange data with the record. A
// third element is ignored on apply and is not written back on save.
TEST_F(SessionSnapshot, OnlyTheTwoWiredVirtualChannelsTakeRecords)
{
    auto& s = Make();
    SessionData data;
    data.virtualDevices.resize(3);
    const char* names[] = { "A", "B", "C" };
    for (size_t k = 0; k < 3; ++k)
    {
        data.virtualDevices[k].uid = CUID(int(4 + k), 0);
        data.virtualDevices[k].name = names[k];
        data.virtualDevices[k].inputLevelDB = -1.0f - float(k);
    }
    s.SetSessionData(data, true);
    EXPECT_EQ(s.virtualChannels[0].name.Get(), "A");
    EXPECT_EQ(s.virtualChannels[1].name.Get(), "B");
    EXPECT_EQ(s.virtualChannels[1].inputLevelDB.Get(), -2.0f);
    EXPECT_EQ(s.virtualChannels[2].uid.Get(), ChannelUID {});
    EXPECT_TRUE(s.virtualChannels[2].name.Get().isEmpty());

    SessionData back;
    s.GetSessionData(back);
    ASSERT_EQ(back.virtualDevices.size(), 2u);

    // One element: the second channel keeps its state.
    SessionData one;
    one.virtualDevices.resize(1);
    one.virtualDevices[0].name = "Solo";
    s.SetSessionData(one, true);
    EXPECT_EQ(s.virtualChannels[0].name.Get(), "Solo");
    EXPECT_EQ(s.virtualChannels[1].name.Get(), "B");
}

// Accepted values run from -1, meaning no output, to 3. Anything outside becomes -1 instead of
// being clamped, so 4 does not turn into output 3.
TEST_F(SessionSnapshot, HeadphoneIndexOutsideTheOutputsIsDropped)
{
    auto& s = Make();
    struct Case
    {
        std::int32_t stored;
        std::int32_t applied;
    };
    const Case cases[] = { { -1, -1 }, { 0, 0 }, { 3, 3 }, { 4, -1 }, { 7, -1 }, { -2, -1 }, { INT32_MIN, -1 } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.stored);
        SessionData data;
        // A transmitter slot keeps what the apply gives it; a microphone slot may be numbered afresh.
        data.audioDevices = { DeviceRecord(CUID(1, 13), 0), DeviceRecord(CUID(2, 18), 1) };
        data.audioDevices[0].headphoneIndex = k.stored;
        data.audioDevices[1].headphoneIndex = k.stored;
        s.SetSessionData(data, true);
        EXPECT_EQ(s.audioDeviceChannels[0].headphoneIndex.Get(), k.applied);
        // Only the range is checked for this slot, because the numbering of microphones may
        // replace the stored index after the apply.
        const int mic = s.audioDeviceChannels[1].headphoneIndex.Get();
        EXPECT_TRUE(mic >= -1 && mic <= 3) << mic;
    }
}

// Applying a record must not look like the user moving controls. Both mixes are linked and differ
// in level and mute, so a linked move from mix 0 would show in mix 1.
TEST_F(SessionSnapshot, ApplyingMovesNoLinkedMixAndSendsNoProcessing)
{
    auto& s = Make();
    auto& record = PlugRecord(15, "P1");
    const auto uid = CUID(record.uid.commsUID, 15);
    int sent = 0;
    sigslot::scoped_connection watch = record.audioFx.compressor.Changed.connect([&](const auto&) { ++sent; });
    SessionData data;
    data.audioDevices = { DeviceRecord(uid, 0) };
    // The constructed default is on, so this does change the channel's switch. The count must stay
    // at zero even so, meaning the change is not passed on to the plugged device.
    data.audioDevices[0].compressor.enabled = 0;
    data.audioDevices[0].mixes[0] = { -12.0f, true, false, true };
    data.audioDevices[0].mixes[1] = { -3.0f, false, false, true };
    s.SetSessionData(data, true);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(s.audioDeviceChannels[0].mixes[1].outputLevelDB.Get(), -3.0f);
    EXPECT_FALSE(s.audioDeviceChannels[0].mixes[1].mute.Get());
}

} // namespace plexo::test
