#pragma once
// The input channels of another maker's audio device that a device channel can take: one channel or a pair
// of adjacent channels, as 32-bit masks (bit i is the device's input i + 1). Channels beyond the 32nd are
// never offered.

#include "devices/audio/AudioIODevices.h"
#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <vector>

class TaloPlexoSession;

struct ChannelMasks
{
    std::vector<unsigned int> mono;
    std::vector<unsigned int> stereo;
};

/** "CH 1 & CH 2" for mask 3; empty for 0. */
juce::String FormatChannelsMask(unsigned int mask);

/** Every mono and stereo choice of a device of the list; none when it is not listed. */
ChannelMasks GetDeviceChannelMasks(const juce::String& deviceUID, const std::vector<AudioIODevices::DeviceInfo>& list);

/** The choices of a device that no other device channel of the session on the same device uses; `excluded`
    is the channel asking (the empty channel uid leaves none out). */
ChannelMasks GetFreeChannelMasks(const juce::String& deviceUID, TaloPlexoSession& session,
                                 const std::vector<AudioIODevices::DeviceInfo>& list, const ChannelUID& excluded);
