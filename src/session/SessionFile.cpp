/*
 * Turns session snapshots into XML and back. One set of Visit templates describes the layout for
 * both directions, so a field added there is written and read in the same place. Reading checks
 * the version before the body and then replaces values the session cannot use. Saving goes either
 * to a given path alone or, by default, together with the pads file.
 */
#include "session/SessionFile.h"

#include "session/ApplicationFolders.h"
#include "session/PadsFile.h"
#include "session/SessionPair.h"
#include "session/SafeFileIO.h"
#include "core/XmlRecordIO.h"

#include <type_traits>

namespace {

// The record's layout, once for both directions. Visitor is XmlRecordWriter (with const records) or
// XmlRecordReader; the element order is the file's.

template <typename Visitor, typename Uid>
void VisitChannelUID(Visitor& v, Uid& uid)
{
    using Type = decltype(uid.sessionUID.type);
    // The uid parts sit in a nested object, while the bitmap follows it as a plain field of the
    // channel's uid.
    v.Object("sessionUID", [&](auto& s) {
        s.Field("uid.commsUID", uid.sessionUID.commsUID);
        // A const uid means writing: the enum goes out as a signed 32-bit number. When reading,
        // the number lands in a local integer first and is then cast, because the field visitor is
        // given an int32_t in both directions.
        if constexpr (std::is_const_v<Uid>)
            s.Field("uid.type", static_cast<int32_t>(uid.sessionUID.type));
        else
        {
            int32_t type = 0;
            s.Field("uid.type", type);
            uid.sessionUID.type = static_cast<std::remove_const_t<Type>>(type);
        }
    });
    v.Field("inputChannelBitmap", uid.inputChannelBitmap);
}

template <typename Visitor, typename Mix>
void VisitMix(Visitor& v, Mix& mix)
{
    v.Field("outputLevelDB", mix.outputLevelDB);
    v.Field("mute", mix.mute);
    v.Field("disabled", mix.disabled);
    v.Field("link", mix.link);
}

template <typename Visitor, typename Channel>
void VisitChannel(Visitor& v, Channel& channel)
{
    v.OptionalField("version", channel.version, int32_t{ 0 }); // records of before versioning read as 0
    v.Object("uid", [&](auto& s) { VisitChannelUID(s, channel.uid); });
    v.Field("name", channel.name);
    v.Field("stereo", channel.stereo);
    v.Field("inputLevelDB", channel.inputLevelDB);
    v.Field("solo", channel.solo);
    v.Field("colour", channel.colour);
    v.Field("position", channel.position);
    v.FixedList("mixes", channel.mixes, [](auto& s, auto& mix) { VisitMix(s, mix); });
}

// The shared channel fields come first, then the device's own. Element order is part of the
// format, so new fields must not be slipped in without thought for existing files.
template <typename Visitor, typename Device>
void VisitDeviceChannel(Visitor& v, Device& device)
{
    VisitChannel(v, device);
    v.Field("product", device.product);
    v.Field("sn", device.sn);
    v.Field("pad", device.pad);
    v.Field("hpf", device.hpf);
    v.Field("hfBoost", device.hfBoost);
    v.OptionalField("trimwise", device.trimwise, uint8_t{ 2 });
    v.Field("fwVersion", device.fwVersion);
    // Of each processor the on/off switch alone is stored. Thresholds and the like come from the
    // device's record or the product defaults when BindMakerDevice runs.
    v.Object("compressor", [&](auto& s) { s.Switch("params.enabled", device.compressor.enabled); });
    v.Object("noiseGate", [&](auto& s) { s.Switch("params.enabled", device.noiseGate.enabled); });
    v.Object("sheenex", [&](auto& s) { s.Switch("params.enabled", device.sheenex.enabled); });
    v.Object("bassolo", [&](auto& s) { s.Switch("params.enabled", device.bassolo.enabled); });
    v.Field("isNonTaloDevice", device.isNonTaloDevice);
    v.Field("numDeviceChannels", device.numDeviceChannels);
    v.Field("numDeviceOutputChannels", device.numDeviceOutputChannels);
    v.Field("nonTaloDeviceUID", device.nonTaloDeviceUID);
    v.Field("nonTaloDeviceName", device.nonTaloDeviceName);
    v.Field("nonTaloChannelsMask", device.nonTaloChannelsMask);
    v.Field("headphoneIndex", device.headphoneIndex);
}

template <typename Visitor, typename Cached>
void VisitCachedDevice(Visitor& v, Cached& cached)
{
    v.Field("compressorOn", cached.compressorOn);
    v.Field("noiseGateOn", cached.noiseGateOn);
    v.Field("sheenexOn", cached.sheenexOn);
    v.Field("bassoloOn", cached.bassoloOn);
}

/** Everything before the version test's verdict matters: the version comes first. */
template <typename Visitor, typename Data>
void VisitSessionBody(Visitor& v, Data& data)
{
    v.DynamicList("audioDevices", data.audioDevices, [](auto& s, auto& device) { VisitDeviceChannel(s, device); });
    v.DynamicList("virtualDevices", data.virtualDevices, [](auto& s, auto& channel) { VisitChannel(s, channel); });
    v.Object("sounds", [&](auto& s) { VisitChannel(s, data.sounds); });
    v.Field("numTotalRecordings", data.numTotalRecordings);
    v.Field("headphoneMute", data.headphoneMute);
    v.Field("monitorMute", data.monitorMute);
    // Entries are stored as key and value objects, as the key is itself a record: the same device
    // with bitmap 1 and with bitmap 2 has two entries.
    v.TolerantMap("cachedDevices", data.cachedDevices, [](auto& s, auto& key, auto& cached) {
        s.Object("key", [&](auto& k) { VisitChannelUID(k, key); });
        s.Object("value", [&](auto& c) { VisitCachedDevice(c, cached); });
    });
}

/** Values a file may hold that the session cannot use become their "none" value. */
void SanitiseDeviceChannel(SessionData::AudioDeviceChannelData& device)
{
    // The valid range is -1 to 3, so 7 becomes -1. Other code adds 1 to the index to pick a mix,
    // and -1 stands for no headphone output.
    if (device.headphoneIndex < -1 || device.headphoneIndex > 3)
        device.headphoneIndex = -1;
}

} // namespace

juce::File GetSessionFilePath()
{
    return plexo::GetApplicationFolder().getChildFile(juce::String(ApplicationFolderName) + ".rus");
}

// Writes the session alone to the path given, without a save generation and without touching the
// pads file. The text is built inside the callback that SaveDocument receives.
bool SaveSessionFile(const SessionData& data, const std::string& path)
{
    return plexo::SaveDocument(path, [&] { return plexo::WriteSessionXml(data); });
}

bool SaveSessionFile(const SessionData& data)
{
    // Alone, the session goes with the pads file as it is.
    return plexo::SaveSessionAndPads(data, nullptr, GetSessionFilePath(), GetPadsFilePath()).isEmpty();
}

namespace plexo {

std::string WriteSessionXml(const SessionData& data, uint64_t generation)
{
    // The version is written ahead of the body, where ReadSessionXml looks for it first.
    return WriteXmlRecordDocument([&](XmlRecordWriter& writer) {
        writer.Object(nullptr, [&](auto& record) {
            record.Field("version", data.version);
            VisitSessionBody(record, data);
        });
        // A generation of 0 stands for none and is not written. Otherwise it follows the record as
        // a sibling element, outside the session data.
        if (generation != 0)
            writer.Field(saveGenerationElement, std::to_string(generation));
    });
}

bool ReadSessionXml(std::string text, SessionData& data, uint64_t* generation)
{
    return ReadXmlRecordDocument(std::move(text), data, [](XmlRecordReader& record, SessionData& read) {
        // The version decides how the rest is read: unlike other numbers it must be readable.
        read.version = XmlRecordReader::ParseSigned32(XmlRecordReader::Text(record.Child("version")));
        // Version 2 and lower stop here, before the body is visited; 3 and higher go on.
        if (read.version <= 2)
            throw RecordReadError("Deprecated session version");
        VisitSessionBody(record, read);
        // Runs after the whole body is read, so the list is complete and its stored values have
        // replaced the defaults.
        for (auto& device : read.audioDevices)
            SanitiseDeviceChannel(device);
    }, generation);
}

bool ReadSessionFile(const juce::File& file, SessionData& data, uint64_t* generation)
{
    // Cleared before the file is opened, so a caller sees 0 rather than an old number if reading
    // fails early.
    if (generation != nullptr)
        *generation = 0;
    return ReadDocument(file, maxStoredFileBytes, data,
                        [generation](std::string text, SessionData& read) {
                            return ReadSessionXml(std::move(text), read, generation);
                        });
}

} // namespace plexo
