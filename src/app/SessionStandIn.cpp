/*
 * Moves a session between its stored form, SessionData, and live properties on the channels and
 * the mixer, and derives an aggregate request from the live side. SetSessionData keeps a copy of
 * what it loads in snapshot; GetSessionData starts from that copy and overwrites the fields that
 * have live properties, so the rest comes back as loaded. The mute flags live in the mixer, not
 * here, so the mixer must outlive the session.
 */
#include "app/SessionStandIn.h"

#include "audio/io/MakerDeviceAudio.h"
#include "audio/mixer/Mixer.h"

#include <algorithm>

namespace plexo::standin {

namespace {

juce::String FromUtf8(const std::string& text) { return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())); }

void Take(TaloPlexoSession::Channel& channel, const SessionData::ChannelData& data)
{
    channel.uid.Set(data.uid);
    channel.name.Set(FromUtf8(data.name));
    channel.position.Set(data.position);
}

void Give(const TaloPlexoSession::Channel& channel, SessionData::ChannelData& data)
{
    data.uid = channel.uid.Get();
    data.name = channel.name.Get().toStdString();
    data.position = channel.position.Get();
}

} // namespace

TaloPlexoSession::TaloPlexoSession(Mixer& m, KadraPads& p, Property<bool>& s) : mixer(m), pads(p), suspended(s)
{
    for (size_t i = 0; i < deviceChannels.size(); ++i)
        deviceChannels[i].slotIndex = static_cast<int>(i);
    for (size_t i = 0; i < virtualChannels.size(); ++i)
        virtualChannels[i].slotIndex = static_cast<int>(i);
}

void TaloPlexoSession::SetSessionData(SessionData& data, bool)
{
    // Kept for fields with no property of their own, such as a device's sn, which GetSessionData
    // hands back unchanged.
    snapshot = data;
    for (size_t i = 0; i < deviceChannels.size(); ++i)
    {
        DeviceChannel& channel = deviceChannels[i];
        const SessionData::AudioDeviceChannelData blank;
        // A slot beyond the stored list loads blank values, so nothing of the previous session
        // stays in it: with two stored devices, slots 2 and 3 are reset.
        const auto& d = i < data.audioDevices.size() ? data.audioDevices[i] : blank;
        Take(channel, d);
        channel.isNonTaloDevice.Set(d.isNonTaloDevice);
        channel.product.Set(d.product);
        channel.headphoneIndex.Set(d.headphoneIndex);
        // Only a non-TALO device stores its identifier; for the others it is computed from product
        // and sn, which is why GetSessionData writes it back only for the first kind.
        channel.audioDeviceUID.Set(d.isNonTaloDevice ? FromUtf8(d.nonTaloDeviceUID)
                                                     : GetCoreAudioDeviceUID(d.product, FromUtf8(d.sn)));
    }
    for (size_t i = 0; i < virtualChannels.size(); ++i)
        Take(virtualChannels[i], i < data.virtualDevices.size() ? data.virtualDevices[i] : SessionData::ChannelData {});
    Take(soundsChannel, data.sounds);
    // The stored count is unsigned: 3000000000 becomes 2147483647 here rather than turning
    // negative in the cast.
    numTotalRecordings.Set(static_cast<int32_t>(std::min<uint32_t>(data.numTotalRecordings, INT32_MAX)));
    mixer.headphoneMute.Set(data.headphoneMute);
    mixer.monitorMute.Set(data.monitorMute);
}

SessionData TaloPlexoSession::GetSessionData() const
{
    SessionData data = snapshot;
    // Only grows the list, so stored entries past the live slots survive a load and save.
    if (data.audioDevices.size() < deviceChannels.size())
        data.audioDevices.resize(deviceChannels.size());
    for (size_t i = 0; i < deviceChannels.size(); ++i)
    {
        const DeviceChannel& channel = deviceChannels[i];
        auto& d = data.audioDevices[i];
        Give(channel, d);
        d.isNonTaloDevice = channel.isNonTaloDevice.Get();
        d.product = channel.product.Get();
        d.headphoneIndex = channel.headphoneIndex.Get();
        if (d.isNonTaloDevice)
            d.nonTaloDeviceUID = channel.audioDeviceUID.Get().toStdString();
    }
    if (data.virtualDevices.size() < virtualChannels.size())
        data.virtualDevices.resize(virtualChannels.size());
    for (size_t i = 0; i < virtualChannels.size(); ++i)
        Give(virtualChannels[i], data.virtualDevices[i]);
    Give(soundsChannel, data.sounds);
    // A negative count is saved as 0, since the cast alone would turn -1 into 4294967295.
    data.numTotalRecordings = static_cast<uint32_t>(std::max(0, numTotalRecordings.Get()));
    data.headphoneMute = mixer.headphoneMute.Get();
    data.monitorMute = mixer.monitorMute.Get();
    return data;
}

bool TaloPlexoSession::AreAssignableChannelsEmpty() const
{
    for (const auto& c : deviceChannels)
        if (!IsEmptyChannelUID(c.uid.Get()))
            return false;
    for (const auto& c : virtualChannels)
        if (!IsEmptyChannelUID(c.uid.Get()))
            return false;
    return true;
}

} // namespace plexo::standin

namespace plexo {

AggregateRequest AggregateRequestOf(const standin::TaloPlexoSession& session, const juce::String& outputDevice)
{
    AggregateRequest request;
    // The request's slot count drives the loop, so the session needs at least as many device
    // channels.
    for (size_t i = 0; i < request.channels.size(); ++i)
    {
        const auto& channel = session.deviceChannels[i];
        auto& r = request.channels[i];
        r.uid = channel.uid.Get();
        r.deviceUID = channel.audioDeviceUID.Get();
        r.isNonTaloDevice = channel.isNonTaloDevice.Get();
        r.product = channel.product.Get();
        r.headphoneIndex = channel.headphoneIndex.Get();
    }
    for (const auto& v : session.virtualChannels)
    {
        const int32_t comms = v.uid.Get().sessionUID.commsUID;
        // ORed so that a later channel cannot clear the flag: values 5 and then 0 leave
        // wantVirtual5 true and wantVirtual4 as it was.
        request.wantVirtual4 = request.wantVirtual4 || comms == 4;
        request.wantVirtual5 = request.wantVirtual5 || comms == 5;
    }
    request.outputDevice = outputDevice;
    return request;
}

} // namespace plexo
