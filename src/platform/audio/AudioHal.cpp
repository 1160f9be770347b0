/*
 * Reduces hardware-layer descriptions to plain values: a channel total and a list of UIDs.
 */
#include "platform/audio/AudioHal.h"

#include <algorithm>

namespace plexo {

unsigned int TotalChannels(const std::optional<std::vector<int>>& configuration)
{
    if (!configuration)
        return 0;
    long long sum = 0;
    for (int c : *configuration)
        sum += std::max(0, c);
    // Summed in 64 bits, then capped: streams of 40000 and 40000 channels give 65535.
    return (unsigned int) std::min<long long>(sum, 0xFFFF);
}

std::vector<juce::String> SubDeviceUIDs(const AggregateDescription& description)
{
    std::vector<juce::String> uids;
    uids.reserve(description.subDevices.size());
    for (const auto& sub : description.subDevices)
        uids.push_back(sub.uid);
    return uids;
}

} // namespace plexo
