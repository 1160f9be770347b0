// Copying the live session into its plain record and back: the snapshot that the session file stores, and the
// apply that the start-up load (whole) and the session-edit wizard (partly) make.

#include "session/SessionSnapshot.h"

#include "core/Utf8Text.h"

#include "session/SessionFile.h"
#include "session/TaloPlexoSession.h"

#include <algorithm>

namespace {

juce::String FromUtf8(const std::string& text) { return plexo::StringFromBytes(text); }

/** Records written before channel records carried a version hold their input bitmap one lower. */
std::uint32_t AppliedBitmap(const SessionData::ChannelData& record)
{
    // For example, a version 0 record with stored bitmap 0 applies as 1, and a record of a later
    // version with stored bitmap 1 also applies as 1.
    return record.uid.inputChannelBitmap + (record.version == 0 ? 1u : 0u);
}

// SetSessionData compares through this too, so an old record equals the channel it would produce
// rather than looking like a different device.
ChannelUID AppliedUID(const SessionData::ChannelData& record)
{
    ChannelUID uid = record.uid;
    uid.inputChannelBitmap = AppliedBitmap(record);
    return uid;
}

/** Headphone outputs are numbered 0 to 3; -1 is none. */
bool IsHeadphoneIndex(std::int32_t index) { return index >= -1 && index <= 3; }

// During SetSessionData the link handlers return early because applyingSessionData is up, so
// setting a linked mix here neither moves nor mutes the others.
void SetMix(plexo::ChannelMix& mix, const SessionData::ChannelMixData& data)
{
    mix.outputLevelDB.Set(data.outputLevelDB);
    mix.mute.Set(data.mute);
    mix.disabled.Set(data.disabled);
    mix.link.Set(data.link);
}

bool IsAssigned(const plexo::SessionChannel& channel) { return channel.uid.Get() != plexo::EmptyChannelUID(); }

} // namespace

namespace plexo {

// Copies the live values as they stand and leaves the record's version alone. The live bitmap is
// already the applied one, so it reads back unchanged only from a record whose version is not 0.
void GetChannelData(const SessionChannel& channel, SessionData::ChannelData& record)
{
    record.uid = channel.uid.Get();
    record.name = channel.name.Get().toStdString();
    record.stereo = channel.stereo.Get();
    record.inputLevelDB = channel.inputLevelDB.Get();
    record.solo = channel.solo.Get();
    record.colour = channel.colour.Get().getARGB();
    record.position = channel.position.Get();
    for (size_t m = 0; m < SessionData::numMixes; ++m)
    {
        const auto& mix = channel.mixes[m];
        record.mixes[m] = { mix.outputLevelDB.Get(), mix.mute.Get(), mix.disabled.Get(), mix.link.Get() };
    }
}

// Applies the part that all channel kinds share. It has to come last for a channel with more
// fields, because it ends by announcing the uid.
void SetChannelData(SessionChannel& channel, const SessionData::ChannelData& record, unsigned selectedMix)
{
    channel.position.Set(record.position);
    // The uid is stored without signals and announced last, once the channel holds the rest of the record.
    const_cast<ChannelUID&>(channel.uid.Get()) = AppliedUID(record);
    channel.name.Set(FromUtf8(record.name));
    channel.stereo.Set(record.stereo);
    channel.inputLevelDB.Set(record.inputLevelDB);
    channel.solo.Set(record.solo);
    channel.colour.Set(juce::Colour(record.colour));
    for (size_t m = 0; m < SessionData::numMixes; ++m)
        SetMix(channel.mixes[m], record.mixes[m]);
    // currentMix mirrors the selected mix, so it is refreshed from the values just set. A
    // selection out of range leaves it untouched; a negative one arrives here as a huge unsigned
    // number and fails this test.
    if (selectedMix < SessionData::numMixes)
    {
        const auto& shown = channel.mixes[selectedMix];
        SetMix(channel.currentMix,
               { shown.outputLevelDB.Get(), shown.mute.Get(), shown.disabled.Get(), shown.link.Get() });
    }
    channel.uid.Notify();
}

// The device fields are set before the shared part, so whoever hears the uid announcement at the
// end of SetChannelData finds product, processing and headphone index already in place.
void SetAudioDeviceChannelData(SessionAudioDeviceChannel& channel, const SessionData::AudioDeviceChannelData& record,
                               unsigned selectedMix)
{
    channel.product.Set(record.product);
    channel.fwVersion.Set(FromUtf8(record.fwVersion));
    channel.sn.Set(FromUtf8(record.sn));
    channel.compressor.Set(record.compressor);
    channel.noiseGate.Set(record.noiseGate);
    channel.sheenex.Set(record.sheenex);
    channel.bassolo.Set(record.bassolo);
    channel.pad.Set(record.pad);
    channel.hpf.Set(HighPassFiltrable { record.hpf });
    channel.hfBoost.Set(record.hfBoost);
    channel.trimwise.Set(static_cast<WirelessDevice::TrimwiseMode>(record.trimwise));
    channel.isNonTaloDevice.Set(record.isNonTaloDevice);
    channel.nonTaloDeviceUID.Set(FromUtf8(record.nonTaloDeviceUID));
    channel.nonTaloDeviceName.Set(FromUtf8(record.nonTaloDeviceName));
    channel.numDeviceChannels.Set(record.numDeviceChannels);
    channel.numDeviceOutputChannels.Set(record.numDeviceOutputChannels);
    // The mask is the channel's own input bitmap; the stored mask is not read.
    channel.nonTaloChannelsMask.Set(AppliedBitmap(record));
    // An index outside the headphone outputs is dropped; the session numbers the outputs afresh.
    channel.headphoneIndex.Set(IsHeadphoneIndex(record.headphoneIndex) ? record.headphoneIndex : -1);
    SetChannelData(channel, record, selectedMix);
}

} // namespace plexo

// Writes one record per slot, unassigned slots included, so a record's position in the list is its
// slot number. SetSessionData relies on that when it pairs records with slots by index.
void TaloPlexoSession::GetSessionData(SessionData& data)
{
    data.audioDevices.clear();
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        const auto& c = audioDeviceChannels[size_t(slot)];
        SessionData::AudioDeviceChannelData r;
        plexo::GetChannelData(c, r);
        r.product = c.product.Get();
        r.fwVersion = c.fwVersion.Get().toStdString();
        r.sn = c.sn.Get().toStdString();
        r.compressor = c.compressor.Get();
        r.noiseGate = c.noiseGate.Get();
        r.sheenex = c.sheenex.Get();
        r.bassolo = c.bassolo.Get();
        r.pad = c.pad.Get();
        // The record holds one byte, so only the low eight bits survive: 1 stays 1, while 256
        // would be stored as 0.
        r.hpf = static_cast<std::uint8_t>(c.hpf.Get().value & 0xFFu);
        r.hfBoost = c.hfBoost.Get();
        r.trimwise = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.trimwise.Get()) & 0xFFu);
        r.isNonTaloDevice = c.isNonTaloDevice.Get();
        r.nonTaloDeviceUID = c.nonTaloDeviceUID.Get().toStdString();
        r.nonTaloDeviceName = c.nonTaloDeviceName.Get().toStdString();
        r.numDeviceChannels = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.numDeviceChannels.Get()) & 0xFFu);
        r.numDeviceOutputChannels =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(c.numDeviceOutputChannels.Get()) & 0xFFu);
        // Taken from the bitmap, not from the channel's own mask, which matches how the apply
        // derives the mask.
        r.nonTaloChannelsMask = r.uid.inputChannelBitmap;
        r.headphoneIndex = c.headphoneIndex.Get();
        data.audioDevices.push_back(std::move(r));
    }

    // The two wired virtual channels; the fallback is never saved.
    data.virtualDevices.clear();
    for (size_t i = 0; i < 2; ++i)
    {
        SessionData::ChannelData r;
        plexo::GetChannelData(virtualChannels[i], r);
        data.virtualDevices.push_back(std::move(r));
    }

    plexo::GetChannelData(soundsChannel, data.sounds);
    data.numTotalRecordings = numTotalRecordings.Get();
    data.headphoneMute = headphoneMute.Get();
    data.monitorMute = monitorMute.Get();
    // The caller may hand in data whose map is the session's own object; then there is nothing to
    // copy.
    if (&data.cachedDevices != &cachedDevices)
        data.cachedDevices = cachedDevices;
}

// Applies records to slots by index, and a slot beyond the last record keeps its channel. A full
// apply also replaces the device cache; a partial one adds the devices that leave to it. While
// applyingSessionData is up, the link and processing handlers ignore the changes made here, so
// recorded values are neither spread to linked mixes nor pushed to devices.
void TaloPlexoSession::SetSessionData(const SessionData& data, bool full)
{
    applyingSessionData = true;
    const auto m = static_cast<unsigned>(selectedMix.Get());
    const size_t count = std::min(data.audioDevices.size(), size_t(kNumDeviceSlots));

    bool renumberHeadphones = false;
    for (size_t i = 0; i < size_t(kNumDeviceSlots); ++i)
    {
        auto& c = audioDeviceChannels[i];
        // This must run before the slot is overwritten below, since the switches are read from the
        // live channel.
        if (!full && IsAssigned(c))
        {
            // A device that leaves its slot keeps its processing switches for when it comes back.
            const auto uid = c.uid.Get();
            // All records are searched, not just the one at this index, so a device that only
            // moves to another slot counts as staying.
            const bool stays = std::any_of(data.audioDevices.begin(), data.audioDevices.end(),
                                           [&uid](const auto& r) { return AppliedUID(r) == uid; });
            if (!stays)
                cachedDevices[uid] = CachedDevice { c.compressor.Get().enabled != 0, c.noiseGate.Get().enabled != 0,
                                                    c.sheenex.Get().enabled != 0, c.bassolo.Get().enabled != 0 };
        }
        if (i < count)
        {
            const auto& record = data.audioDevices[i];
            // One bad index is enough to renumber: a stored 7 sets the flag, while -1 is a valid
            // "none" and does not.
            renumberHeadphones = renumberHeadphones || !IsHeadphoneIndex(record.headphoneIndex);
            plexo::SetAudioDeviceChannelData(c, record, m);
        }
    }
    // Waits until each slot has its record, so the numbering works on the final set of channels.
    if (renumberHeadphones)
        AssignHeadphoneIndices();

    // The current monitor setting overrides the recorded switch of mix 6 on assigned channels: 0
    // disables it, a positive value enables it, and a negative value leaves what the record said.
    const int monitorSetting = CurrentMonitorMix();
    if (monitorSetting >= 0)
        for (int slot = 0; slot < kNumDeviceSlots; ++slot)
        {
            auto& c = audioDeviceChannels[size_t(slot)];
            if (IsAssigned(c))
                c.mixes[size_t(kMix6)].disabled.Set(monitorSetting == 0);
        }

    // Only the wired virtual channels take records; further elements have no channel of their own.
    const size_t virtualCount = std::min(data.virtualDevices.size(), size_t(2));
    for (size_t k = 0; k < virtualCount; ++k)
        plexo::SetChannelData(virtualChannels[k], data.virtualDevices[k], m);

    plexo::SetChannelData(soundsChannel, data.sounds, m);
    numTotalRecordings.Set(data.numTotalRecordings);
    headphoneMute.Set(data.headphoneMute);
    monitorMute.Set(data.monitorMute);
    // A partial apply must skip this, or the entries stored above for departing devices would be
    // lost.
    if (full && &data.cachedDevices != &cachedDevices)
        cachedDevices = data.cachedDevices;
    applyingSessionData = false;

    // With the flag clear, these start the binding of each slot to its device.
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
        audioDeviceChannels[size_t(slot)].uid.Notify();
}

// Completes a record for a device from the cached switches and the device's present settings. A
// device that is not found yields the defaults of the empty record. Non-Talo records skip all that
// and only get their mixes reset.
void TaloPlexoSession::FillAudioDeviceChannelData(SessionData::AudioDeviceChannelData& record, bool disableMix6)
{
    if (!record.isNonTaloDevice)
    {
        // An unseen uid is also inserted into the cache with its defaults, so this call can make
        // cachedDevices grow.
        const auto cached = cachedDevices.try_emplace(record.uid).first->second; // defaults when never seen
        record.compressor.enabled = cached.compressorOn ? 1 : 0;
        record.noiseGate.enabled = cached.noiseGateOn ? 1 : 0;
        record.sheenex.enabled = cached.sheenexOn ? 1 : 0;
        record.bassolo.enabled = cached.bassoloOn ? 1 : 0;

        const auto id = record.uid.sessionUID;
        const auto& device = FindDevice(id);
        // For an Embrelo, any bitmap other than 1 reads the second input's gain.
        const bool secondInput = id.type == BaseSessionInfo::Embrelo && record.uid.inputChannelBitmap != 1;
        const auto& gain = secondInput ? device.inputGain2 : device.inputGain;
        // Without gain control the record keeps the input level it came with.
        if (gain.hasGainControl.Get())
            record.inputLevelDB = gain.gainDB.Get();

        // The choice goes by product number, not by session type. Fields that a case does not set,
        // and all of them for an unlisted product, keep the values the caller gave.
        switch (record.product)
        {
            case 26:
                record.pad = true;
                record.hpf = 1;
                record.hfBoost = GetViskoStiloInfo(id).hfBoost.Get();
                break;
            case 28:
                record.hpf = static_cast<std::uint8_t>(device.hpf.Get().value & 0xFFu);
                record.pad = GetViskoLite2Info(id).pad.Get();
                record.hfBoost = GetViskoLite2Info(id).hfBoost.Get();
                break;
            case 31:
            case 42:
            case 46:
                // The pad counts as on exactly when the lavGain value is 0.
                record.pad = GetModelInfo(id).lavGain.Get() == 0;
                break;
            case 35:
                record.hpf = 1;
                break;
            case 51:
                record.hpf = static_cast<std::uint8_t>(device.hpf.Get().value & 0xFFu);
                break;
            case 53:
                record.hpf = static_cast<std::uint8_t>(device.hpf.Get().value & 0xFFu);
                record.hfBoost = device.cardova.hfBoost.Get();
                break;
            case 58:
                record.hpf = static_cast<std::uint8_t>(device.hpf.Get().value & 0xFFu);
                record.hfBoost = GetOrlaTenorInfo(id).hfBoost.Get();
                break;
            case 70:
            case 88:
                // The mode is reduced to a switch: 2 becomes 0, and every other mode becomes 1.
                record.trimwise = static_cast<std::int32_t>(GetModelInfo(id).trimwiseMode.Get()) != 2 ? 1 : 0;
                break;
            default:
                break;
        }
    }

    // Every mix starts at 0 dB, unmuted, enabled and linked. The mix 6 switch is set after the
    // loop because the loop clears it.
    for (auto& mix : record.mixes)
        mix = { 0.0f, false, false, true };
    record.mixes[size_t(kMix6)].disabled = disableMix6;
}

// Besides copying, this may change the live selections, so it has visible effects. The result is a
// separate copy that later changes to the channels do not touch.
SessionData TaloPlexoSession::DataToSave()
{
    // A selection of a headphone mix whose output has no channel falls back to mix 1.
    for (auto* selection : { &selectedMix, &headphoneMix, &monitorMix })
    {
        // Headphone output h uses mixes[h + 1], as in OnHeadphoneIndexChanged, so the output
        // behind mix value v is v - 1.
        const int v = selection->Get();
        if (v >= kMix2 && v <= kMix4 && !IsAssigned(GetHeadphoneChannel(v - 1)))
            selection->Set(kMix1);
    }
    SessionData data;
    GetSessionData(data);
    return data;
}

// Saves before returning. Waiting for posted saves first keeps an older snapshot from landing on
// disk after this one.
void TaloPlexoSession::SaveSession()
{
    auto data = DataToSave();
    FinishSaves();
    // To GetSessionFilePath(), creating the application's folder when it is missing.
    SaveSessionFile(data);
}

// The snapshot is taken in the calling thread, when the lambda is built, and the lambda owns it.
// The posted work therefore never reads live channels. The writer is made on first use.
void TaloPlexoSession::SaveSessionSoon()
{
    if (saves == nullptr)
        saves = std::make_unique<plexo::SerialWriter>("Session save");
    saves->Post([data = DataToSave()] { SaveSessionFile(data); });
}

// Returns at once when no save was ever posted, since the writer does not exist until then.
void TaloPlexoSession::FinishSaves()
{
    if (saves != nullptr)
        saves->Wait();
}
