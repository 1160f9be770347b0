// Adding and removing channels: a new strip gets default values, a free palette colour and the next strip
// position; a device also gets its identity and remembered processing switches. Removing a strip remembers a
// device's switches, frees the channel and closes the gap in the strip order. Both end with LayoutChanged,
// which saves the session.

#include "session/SessionLayout.h"

#include "devices/audio/MakerDeviceAudio.h"
#include "devices/hid/HidDevices.h"
#include "session/DeviceNames.h"
#include "session/SessionSnapshot.h"
#include "session/TaloPlexoSession.h"

#include <algorithm>
#include <map>

namespace plexo {

// Palette order decides, so the colour of a removed strip is handed out again before later
// entries. With 0xFFFF0000 and 0xFFFFB800 in use the result is 0xFFFF7A00, the second entry,
// although the third is taken as well.
std::uint32_t PickUnusedColour(const std::vector<std::uint32_t>& inUse, const std::array<std::uint32_t, 12>& palette)
{
    for (const auto colour : palette)
        if (std::find(inUse.begin(), inUse.end(), colour) == inUse.end())
            return colour;
    return 0x00000000u;
}

bool IsVirtualDeviceUID(const ChannelUID& uid)
{
    return uid.sessionUID.commsUID == 4 || uid.sessionUID.commsUID == 5;
}

bool IsReceiverProduct(std::uint16_t p)
{
    return p == 31 || p == 42 || p == 46 || p == 70 || p == 88 || p == 97 || p == 106;
}

bool IsUsbMicrophoneType(int type)
{
    // A range test: it relies on the order of the enumerators, and a type value placed between
    // these two counts as a USB microphone.
    return type >= BaseSessionInfo::Embrelo && type <= BaseSessionInfo::TolvaUsb;
}

} // namespace plexo

namespace {

const ChannelUID kSoundsUID { { 8, BaseSessionInfo::None }, 1 };

using plexo::IsEmpty;

using plexo::IsOtherMakersDevice;
using plexo::IsReceiverProduct;
using plexo::IsUsbMicrophoneType;
using plexo::IsVirtualDeviceUID;

/** A strip with default values: stereo, -12 dB input, every mix at 0 dB, open and linked. */
SessionData::ChannelData StripRecord(const ChannelUID& uid, const char* name, std::uint32_t colour, int position)
{
    SessionData::ChannelData record;
    record.uid = uid;
    record.name = name;
    record.stereo = true;
    record.inputLevelDB = -12.0f;
    record.colour = colour;
    record.position = position;
    return record;
}

} // namespace

// Asks the audio system for the counts, in contrast to KnownDeviceChannelCounts. Both outputs are
// zeroed first, so a caller that gets false finds 0 and 0 rather than old values.
bool TaloPlexoSession::ReadDeviceChannelCounts(std::uint16_t productCode, const juce::String& serial, int& inputs,
                                               int& outputs)
{
    inputs = 0;
    outputs = 0;
    if (IsReceiverProduct(productCode))
    {
        inputs = 2; // a receiver's channel count is fixed; its audio device is not asked
        return true;
    }
    const auto audioUID = GetCoreAudioDeviceUID(productCode, serial);
    // A device without an audio UID is treated like one the audio system does not know; the empty
    // string is never looked up.
    const auto device = audioUID.isEmpty() ? plexo::kNoAudioObject : hal.TranslateUIDToDevice(audioUID);
    if (device == plexo::kNoAudioObject)
        return false;
    inputs = static_cast<int>(GetAudioDeviceChannelCount(hal, device, true));
    outputs = static_cast<int>(GetAudioDeviceChannelCount(hal, device, false));
    return true;
}

// Answers from channelCounts without asking the audio device here. An empty result means the
// counts are not known yet: AddDeviceChannel then stores 0, and OnChannelCountsChanged fills them
// in later.
std::optional<plexo::ChannelCounts> TaloPlexoSession::KnownDeviceChannelCounts(std::uint16_t productCode,
                                                                               const juce::String& serial)
{
    if (IsReceiverProduct(productCode))
        return plexo::ChannelCounts { 2, 0 };
    return channelCounts->Find(productCode, serial);
}

// Brings the counts into the placed strips. The loop runs through every slot instead of stopping
// at a match, because two inputs of one device can occupy two slots. Product and serial number
// must both match, so a second unit of the same model is left alone.
void TaloPlexoSession::OnChannelCountsChanged(std::uint16_t productCode, const juce::String& serial)
{
    const auto counts = KnownDeviceChannelCounts(productCode, serial);
    if (!counts)
        return;
    bool changed = false;
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& c = audioDeviceChannels[size_t(slot)];
        const auto uid = c.uid.Get();
        if (IsEmpty(uid) || IsOtherMakersDevice(uid) || IsVirtualDeviceUID(uid))
            continue;
        const auto info = hidDevices.GetDeviceInfo(uid.sessionUID.commsUID);
        if (!info || info->productId != productCode || info->serialNumber != serial)
            continue;
        // The comparison has to come before the two Set calls; after them the values would be
        // equal and the session would not be saved.
        changed = changed || c.numDeviceChannels.Get() != counts->inputs
               || c.numDeviceOutputChannels.Get() != counts->outputs;
        c.numDeviceChannels.Set(counts->inputs);
        c.numDeviceOutputChannels.Set(counts->outputs);
    }
    // Unchanged counts cause no save, and neither does a change that arrives while a session
    // record is being applied.
    if (changed && !applyingSessionData)
        SaveSession();
}

void TaloPlexoSession::AddChannel(ChannelUID uid)
{
    const auto mix = static_cast<unsigned>(selectedMix.Get());

    if (uid == kSoundsUID)
    {
        // Position -1 keeps the sounds strip out of the strip order: it takes no place there and
        // leaves no gap when it is removed.
        plexo::SetChannelData(soundsChannel, StripRecord(kSoundsUID, "SOUNDS", plexo::kSoundsChannelColour, -1), mix);
    }
    else
    {
        // Survey the placed strips: device slots, then the two virtual channels. The sounds channel's colour
        // may be picked again.
        int highest = -1;
        int otherMakersDevices = 0;
        std::vector<std::uint32_t> colours;
        const auto survey = [&](const Channel& c) {
            if (IsEmpty(c.uid.Get()))
                return;
            highest = std::max(highest, c.position.Get());
            colours.push_back(c.colour.Get().getARGB());
        };
        for (int slot = 0; slot < kNumDeviceSlots; ++slot)
        {
            const auto& c = audioDeviceChannels[size_t(slot)];
            survey(c);
            if (IsOtherMakersDevice(c.uid.Get()))
                ++otherMakersDevices;
        }
        survey(virtualChannels[0]);
        survey(virtualChannels[1]);
        const auto colour = plexo::PickUnusedColour(colours);
        // With strips at 0, 1 and 2 the new one gets 3. With nothing placed, highest is still -1
        // and the first strip gets 0.
        const int position = highest + 1;

        if (IsVirtualDeviceUID(uid))
        {
            // commsUID 4 gives index 0 (SYSTEM) and 5 gives index 1 (VIRTUAL).
            const int index = uid.sessionUID.commsUID - 4;
            plexo::SetChannelData(virtualChannels[size_t(index)],
                                  StripRecord(uid, index == 0 ? "SYSTEM" : "VIRTUAL", colour, position), mix);
        }
        else
            AddDeviceChannel(uid, colour, position, otherMakersDevices);
    }

    // While a session record is being applied the strips are added without LayoutChanged, so a
    // half-restored layout is not saved from here.
    if (!applyingSessionData)
        LayoutChanged();
}

// Builds a complete record first and only then looks for a free slot, so the channel gets all its
// values in one call. With every slot taken the record is dropped and nothing changes.
void TaloPlexoSession::AddDeviceChannel(const ChannelUID& uid, std::uint32_t colour, int position,
                                        int otherMakersDevices)
{
    SessionData::AudioDeviceChannelData record;
    record.colour = colour;
    record.position = position;

    if (IsOtherMakersDevice(uid))
    {
        // The caller's uid is replaced by a running number: with two such devices already placed,
        // the new one gets commsUID 2. RemoveChannel closes gaps in this numbering, which keeps
        // the count usable as the next free number.
        record.uid = otherMakersDevices < kNumDeviceSlots
                         ? ChannelUID { { otherMakersDevices, BaseSessionInfo::None }, 1 }
                         : plexo::EmptyChannelUID();
        record.name = "AUDIO_DEVICE";
        record.isNonTaloDevice = true;
    }
    else
    {
        // Without the transport's information (the device has gone) the identity fields stay empty.
        const auto info = hidDevices.GetDeviceInfo(uid.sessionUID.commsUID);
        std::uint16_t product = info.has_value() ? info->productId : 0;
        int trimwise = 2;
        const int type = uid.sessionUID.type;
        // For these two types the product and trimwise mode come from the session's device record,
        // when there is one. The name and product are then the transmitter's, while the serial
        // number, firmware and channel counts below still describe the device the transport
        // reports.
        if (type == 13 || type == 14)
        {
            const auto& self = static_cast<const Session&>(*this);
            const auto& device = self.GetDevice(uid.sessionUID);
            if (!device.IsFree())
            {
                product = device.wireless.transmitterProduct.Get();
                trimwise = static_cast<int>(device.wireless.trimwiseMode.Get());
            }
        }

        record.uid = uid;
        // Exactly two bits in the bitmap make a stereo strip: 0b11 is stereo, 0b01 and 0b10 are
        // mono.
        record.stereo = juce::countNumberOfBits(static_cast<juce::uint32>(uid.inputChannelBitmap)) == 2;
        record.name = GetDeviceName(hidDevices, uid, product).toStdString();
        record.product = product;
        record.trimwise = static_cast<std::uint8_t>(trimwise & 0xFF);
        if (info.has_value())
        {
            const auto& v = info->firmwareVersion;
            record.fwVersion = juce::String::formatted("%d.%d.%d", int(v.major), int(v.minor), int(v.patch))
                                   .toStdString();
            record.sn = info->serialNumber.toStdString();
            // Counts not read yet stay 0 here; the channel takes them when they are.
            const auto counts = KnownDeviceChannelCounts(info->productId, info->serialNumber)
                                    .value_or(plexo::ChannelCounts {});
            record.numDeviceChannels = static_cast<std::uint8_t>(counts.inputs);
            record.numDeviceOutputChannels = static_cast<std::uint8_t>(counts.outputs);
            record.nonTaloDeviceUID = GetCoreAudioDeviceUID(info->productId, info->serialNumber).toStdString();
        }
    }

    FillAudioDeviceChannelData(record, CurrentMonitorMix() == 0);

    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        auto& c = audioDeviceChannels[size_t(slot)];
        // The first free slot is used, whatever the strip position. A slot freed in the middle can
        // therefore hold the last strip, and code that needs strip order must go by position.
        if (!IsEmpty(c.uid.Get()))
            continue;
        plexo::SetAudioDeviceChannelData(c, record, static_cast<unsigned>(selectedMix.Get()));
        // The indices must be assigned before the refresh, which finds the outputs to update
        // through headphoneIndex.
        AssignHeadphoneIndices();
        RefreshHeadphoneOutputs();
        return;
    }
    // No free slot: the device is not placed.
}

// Removing a uid that is not placed changes nothing and does not save.
void TaloPlexoSession::RemoveChannel(ChannelUID uid)
{
    if (uid == kSoundsUID)
    {
        // Only the uid is emptied here. The sounds strip is outside the strip order, so there is
        // no gap to close and no headphone index to reassign.
        soundsChannel.uid.Set(plexo::EmptyChannelUID());
        LayoutChanged();
        return;
    }

    Channel* channel = nullptr;
    if (IsVirtualDeviceUID(uid))
    {
        for (int i = 0; i < 2 && channel == nullptr; ++i)
            if (virtualChannels[size_t(i)].uid.Get() == uid)
                channel = &virtualChannels[size_t(i)];
    }
    else
    {
        for (int slot = 0; slot < kNumDeviceSlots && channel == nullptr; ++slot)
        {
            auto& c = audioDeviceChannels[size_t(slot)];
            if (c.uid.Get() != uid)
                continue;
            // This must happen before Reset below, while the channel still holds its switches. A
            // later removal of the same uid overwrites the earlier entry.
            cachedDevices[uid] = CachedDevice { c.compressor.Get().enabled != 0, c.noiseGate.Get().enabled != 0,
                                                c.sheenex.Get().enabled != 0, c.bassolo.Get().enabled != 0 };
            channel = &c;
        }
    }
    if (channel == nullptr)
        return;

    // Read before Reset, because the shifting below needs the place the strip had.
    const int p = channel->position.Get();
    const bool removedOtherMakers = IsOtherMakersDevice(uid);
    channel->Reset();

    if (p != -1)
    {
        for (int slot = 0; slot < kNumDeviceSlots; ++slot)
        {
            auto& c = audioDeviceChannels[size_t(slot)];
            // Strips behind the gap move up by one: removing position 1 from 0, 1, 2, 3 turns 2
            // into 1 and 3 into 2. Strips before it stay.
            if (c.position.Get() <= p)
                continue;
            c.position.Set(c.position.Get() - 1);
            const auto other = c.uid.Get();
            // Channels of other makers' devices are numbered in strip order; one numbered 0 keeps its number
            // rather than being freed.
            if (removedOtherMakers && IsOtherMakersDevice(other) && other.sessionUID.commsUID > 0)
                c.uid.Set(ChannelUID { { other.sessionUID.commsUID - 1, BaseSessionInfo::None }, 1 });
        }
        for (int i = 0; i < 2; ++i)
        {
            auto& v = virtualChannels[size_t(i)];
            // The virtual channels share one strip order with the device slots, so they must close
            // the same gap or two strips could end up on one position.
            if (v.position.Get() > p)
                v.position.Set(v.position.Get() - 1);
        }
    }

    // The removed device may have held a headphone index, so the remaining microphones are
    // numbered afresh before the layout is saved.
    AssignHeadphoneIndices();
    LayoutChanged();
}

// Numbers the maker's USB microphones 0, 1, 2 and so on in strip order. The map, keyed by
// position, does the sorting, and SlotOf leads from the uid back to the channel. Index 0 is the
// main headphone output.
void TaloPlexoSession::AssignHeadphoneIndices()
{
    // Strip order decides; two slots at one position: the later slot counts.
    std::map<int, ChannelUID> byPosition;
    for (int slot = 0; slot < kNumDeviceSlots; ++slot)
    {
        const auto& c = audioDeviceChannels[size_t(slot)];
        byPosition[c.position.Get()] = c.uid.Get();
    }

    std::vector<int> devicesSeen; // HID targets in the order they got their index
    for (const auto& entry : byPosition)
    {
        const auto& uid = entry.second;
        if (IsEmpty(uid))
            continue;
        const int slot = SlotOf(uid);
        if (slot < 0)
            continue;
        auto& c = audioDeviceChannels[size_t(slot)];
        // Other makers' devices and devices that are not USB microphones use up no number.
        if (c.isNonTaloDevice.Get() || !IsUsbMicrophoneType(uid.sessionUID.type))
            continue;
        const int target = uid.sessionUID.commsUID;
        // Channels of one device share an index, since the number belongs to the commsUID. Strips
        // with commsUID 9, 12, 9 in that order get 0, 1, 0.
        auto it = std::find(devicesSeen.begin(), devicesSeen.end(), target);
        if (it == devicesSeen.end())
            it = devicesSeen.insert(devicesSeen.end(), target);
        c.headphoneIndex.Set(static_cast<int>(it - devicesSeen.begin()));
    }
}
