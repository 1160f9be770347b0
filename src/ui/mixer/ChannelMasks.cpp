/*
 * Turns the input count of a listed audio device into bit masks of its single inputs and adjacent
 * pairs, and writes masks as text. GetFreeChannelMasks starts from the full choice of
 * GetDeviceChannelMasks, gathers the bits that the session's device slots already use on that
 * device, and drops each choice that shares a bit with them. Nothing here changes the session or
 * the list.
 */
#include "ui/mixer/ChannelMasks.h"

#include "session/TaloPlexoSession.h"

#include <algorithm>

namespace {

constexpr int kMaxMaskChannels = 32;

const AudioIODevices::DeviceInfo* FindDevice(const juce::String& uid, const std::vector<AudioIODevices::DeviceInfo>& list)
{
    for (const auto& d : list)
        if (d.uid == uid)
            return &d;
    return nullptr;
}

} // namespace

juce::String FormatChannelsMask(unsigned int mask)
{
    juce::StringArray parts;
    for (int i = 0; i < kMaxMaskChannels; ++i)
        if ((mask & (1u << i)) != 0)
            parts.add("CH " + juce::String(i + 1));
    return parts.joinIntoString(" & ");
}

ChannelMasks GetDeviceChannelMasks(const juce::String& deviceUID, const std::vector<AudioIODevices::DeviceInfo>& list)
{
    ChannelMasks masks;
    const auto* device = FindDevice(deviceUID, list);
    if (device == nullptr || device->channelCount < 1)
        return masks;
    // The cap keeps the shifts below 32; shifting a 32-bit value by 32 is undefined.
    const int n = std::min(device->channelCount, kMaxMaskChannels);
    for (int i = 0; i < n; ++i)
        masks.mono.push_back(1u << i);
    // Pairs overlap: four inputs give 3, 6 and 12, and one input gives no pair.
    for (int k = 0; k + 1 < n; ++k)
        masks.stereo.push_back(3u << k);
    return masks;
}

ChannelMasks GetFreeChannelMasks(const juce::String& deviceUID, TaloPlexoSession& session,
                                 const std::vector<AudioIODevices::DeviceInfo>& list, const ChannelUID& excluded)
{
    if (FindDevice(deviceUID, list) == nullptr)
        return {};
    auto masks = GetDeviceChannelMasks(deviceUID, list);

    unsigned int used = 0;
    for (int slot = 0; slot < TaloPlexoSession::kNumDeviceSlots; ++slot)
    {
        const auto& c = session.audioDeviceChannels[size_t(slot)];
        const auto uid = c.uid.Get();
        if (uid == excluded || !plexo::IsOtherMakersDevice(uid) || c.nonTaloDeviceUID.Get() != deviceUID)
            continue;
        used |= c.nonTaloChannelsMask.Get();
    }
    // One shared bit is enough: with input 2 used (mask 2), the pairs 3 and 6 both go.
    const auto taken = [used](unsigned int m) { return (m & used) != 0; };
    masks.mono.erase(std::remove_if(masks.mono.begin(), masks.mono.end(), taken), masks.mono.end());
    masks.stereo.erase(std::remove_if(masks.stereo.begin(), masks.stereo.end(), taken), masks.stereo.end());
    return masks;
}
