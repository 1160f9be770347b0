#include "platform/audio/AudioHal.h"

#include "platform/audio/LinuxAudioHal.h"

#include <atomic>
#include <numeric>

namespace plexo {
namespace {

std::atomic<AudioHal*> currentHal { nullptr };

AudioHal& SystemHal()
{
    static LinuxAudioHal hal { LinuxAudioHal::Options::FromEnvironment() };
    return hal;
}

} // namespace

AudioHal& AudioHal::Current()
{
    if (auto* hal = currentHal.load(std::memory_order_acquire))
        return *hal;
    return SystemHal();
}

void AudioHal::SetCurrent(AudioHal* hal) { currentHal.store(hal, std::memory_order_release); }

unsigned int TotalChannels(const std::optional<std::vector<int>>& configuration)
{
    if (!configuration)
        return 0;
    long long sum = 0;
    for (int c : *configuration)
        sum += std::max(0, c);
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

ScopedAudioHal::ScopedAudioHal(AudioHal& hal) : previous(currentHal.exchange(&hal, std::memory_order_acq_rel)) {}

ScopedAudioHal::~ScopedAudioHal() { currentHal.store(previous, std::memory_order_release); }

} // namespace plexo
