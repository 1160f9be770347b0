/*
 * Plays the system's audio layer from memory. Scripting calls fill the device list, failure flags
 * and defaults; the interface methods answer from these and record volume writes and aggregate
 * requests. One mutex guards this state, while the call counter is atomic and sits outside it. The
 * private helpers expect the lock to be held already, because a std::mutex can't be taken twice by
 * the same thread. Devices and aggregates live in separate containers but draw their ids from one
 * counter.
 */
#include "platform/audio/FakeAudioHal.h"

#include <algorithm>

namespace plexo {

AudioObjectID FakeAudioHal::AddDevice(Device device)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The counter only goes up, so the id of a removed device isn't handed to a later one.
    const auto id = nextId++;
    devices.emplace_back(id, std::move(device));
    return id;
}

void FakeAudioHal::RemoveDevice(AudioObjectID id)
{
    std::lock_guard<std::mutex> lock(mutex);
    devices.erase(std::remove_if(devices.begin(), devices.end(), [id](const auto& d) { return d.first == id; }),
                  devices.end());
}

void FakeAudioHal::Modify(AudioObjectID id, const std::function<void(Device&)>& change)
{
    std::lock_guard<std::mutex> lock(mutex);
    // The change runs with the mutex held, so it must not call back into this object, which would
    // deadlock. With an unknown id it isn't called.
    for (auto& d : devices)
        if (d.first == id)
            change(d.second);
}

void FakeAudioHal::SetDefaults(AudioObjectID input, AudioObjectID output)
{
    std::lock_guard<std::mutex> lock(mutex);
    defaultInput = input;
    defaultOutput = output;
}

void FakeAudioHal::DelayNewAggregates(int reads)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Copied into each aggregate at creation, so a new value leaves existing aggregates as they
    // are. Negative counts become 0, meaning listed at once.
    aggregateDelay = std::max(0, reads);
}

std::vector<AggregateDescription> FakeAudioHal::CreatedAggregates() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return created;
}

std::vector<AudioObjectID> FakeAudioHal::DestroyedAggregates() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return destroyed;
}

std::vector<FakeAudioHal::VolumeWrite> FakeAudioHal::VolumeWrites() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return volumeWrites;
}

// Counts the interface methods only; scripting calls and these record getters don't add to it.
int FakeAudioHal::Calls() const { return calls.load(std::memory_order_relaxed); }

int FakeAudioHal::DeviceListReads() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return listReads;
}

// The pointer leads into the devices vector, so it is good only while the lock is held: adding or
// removing a device can move the elements. Aggregates aren't searched, so their ids give nullptr.
const FakeAudioHal::Device* FakeAudioHal::Find(AudioObjectID id) const
{
    for (const auto& d : devices)
        if (d.first == id)
            return &d.second;
    return nullptr;
}

// Resolves sub-device UIDs against the devices present now, in the order of the description.
// Absent ones are skipped, and where devices share a UID the first one added wins. For sub-devices
// A, B, C with B removed, the result is the ids of A and C.
std::vector<AudioObjectID> FakeAudioHal::ActiveSubDevices(const Aggregate& aggregate) const
{
    std::vector<AudioObjectID> active;
    for (const auto& sub : aggregate.description.subDevices)
        for (const auto& d : devices)
            if (d.second.uid == sub.uid)
            {
                active.push_back(d.first);
                break;
            }
    return active;
}

std::optional<std::vector<int>> FakeAudioHal::AggregateStreams(const Aggregate& aggregate, AudioScope scope) const
{
    std::vector<int> streams;
    for (auto id : ActiveSubDevices(aggregate))
    {
        // Can't be null: the id was just taken from the same device list under the same lock.
        const auto* d = Find(id);
        // A sub-device with an unreadable configuration adds no streams, but the aggregate's own
        // read still succeeds.
        if (d->failConfiguration)
            continue;
        const auto& s = scope == AudioScope::input ? d->inputStreams : d->outputStreams;
        streams.insert(streams.end(), s.begin(), s.end());
    }
    return streams;
}

std::vector<AudioObjectID> FakeAudioHal::GetDevices()
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    ++listReads;
    std::vector<AudioObjectID> ids;
    ids.reserve(devices.size() + aggregates.size());
    for (const auto& d : devices)
        ids.push_back(d.first);
    for (auto& [id, aggregate] : aggregates)
    {
        // Each read of the list uses up one hidden turn. With a delay of 2, the first two reads
        // omit the aggregate and the third returns it.
        if (aggregate.hiddenForReads > 0)
            --aggregate.hiddenForReads;
        else
            ids.push_back(id);
    }
    return ids;
}

AudioObjectID FakeAudioHal::TranslateUIDToDevice(const juce::String& uid)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    // Keeps an empty UID from matching a device that was scripted without one.
    if (uid.isEmpty())
        return kNoAudioObject;
    for (const auto& d : devices)
        if (d.second.uid == uid)
            return d.first;
    // Lookup respects the delay but doesn't count it down; only GetDevices does. An aggregate with
    // a delay of 2 can thus be found here after two list reads, just before the third one lists
    // it.
    for (const auto& [id, aggregate] : aggregates)
        if (aggregate.hiddenForReads == 0 && aggregate.description.uid == uid)
            return id;
    return kNoAudioObject;
}

std::optional<juce::String> FakeAudioHal::GetStringProperty(AudioObjectID device, AudioObjectPropertySelector selector)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    // Aggregates are looked up by id whether or not they are still hidden, so their creator can
    // read them at once.
    if (auto it = aggregates.find(device); it != aggregates.end())
    {
        if (selector == kAudioPropertyName)
            return it->second.description.name;
        if (selector == kAudioPropertyDeviceUID)
            return it->second.description.uid;
        return std::nullopt;
    }
    const auto* d = Find(device);
    if (d == nullptr)
        return std::nullopt;
    if (selector == kAudioPropertyName && !d->failName)
        return d->name;
    if (selector == kAudioPropertyDeviceUID && !d->failUID)
        return d->uid;
    return std::nullopt;
}

std::optional<std::vector<int>> FakeAudioHal::GetStreamConfiguration(AudioObjectID device, AudioScope scope)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = aggregates.find(device); it != aggregates.end())
        return AggregateStreams(it->second, scope);
    const auto* d = Find(device);
    if (d == nullptr || d->failConfiguration)
        return std::nullopt;
    return scope == AudioScope::input ? d->inputStreams : d->outputStreams;
}

std::optional<bool> FakeAudioHal::IsAlive(AudioObjectID device)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    // An aggregate counts as alive for as long as it exists, whatever the state of its
    // sub-devices.
    if (aggregates.count(device) != 0)
        return true;
    const auto* d = Find(device);
    if (d == nullptr || d->failAlive)
        return std::nullopt;
    return d->alive;
}

bool FakeAudioHal::HasInputVolume(AudioObjectID device, unsigned element)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    // Find sees plain devices only, so aggregates report no input volume.
    const auto* d = Find(device);
    return d != nullptr && d->inputVolume.count(element) != 0;
}

std::optional<float> FakeAudioHal::GetInputVolume(AudioObjectID device, unsigned element)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    const auto* d = Find(device);
    if (d == nullptr)
        return std::nullopt;
    auto it = d->inputVolume.find(element);
    if (it == d->inputVolume.end())
        return std::nullopt;
    return it->second;
}

bool FakeAudioHal::SetInputVolume(AudioObjectID device, unsigned element, float decibels)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& d : devices)
        if (d.first == device)
        {
            auto it = d.second.inputVolume.find(element);
            if (it == d.second.inputVolume.end())
                return false;
            // Recorded only once the element is known to exist, so refused writes leave no trace.
            // The value is stored as given, without clamping to the element's range.
            volumeWrites.push_back({ device, element, decibels });
            it->second = decibels;
            return true;
        }
    return false;
}

bool FakeAudioHal::HasInputVolumeRange(AudioObjectID device, unsigned element)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    const auto* d = Find(device);
    return d != nullptr && d->inputVolumeRange.count(element) != 0;
}

std::optional<AudioVolumeRange> FakeAudioHal::GetInputVolumeRange(AudioObjectID device, unsigned element)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    const auto* d = Find(device);
    // The failure flag affects this read but not HasInputVolumeRange, so a range can be reported
    // as present and still fail to read.
    if (d == nullptr || d->failVolumeRange)
        return std::nullopt;
    auto it = d->inputVolumeRange.find(element);
    if (it == d->inputVolumeRange.end())
        return std::nullopt;
    return it->second;
}

AudioObjectID FakeAudioHal::GetDefaultDevice(AudioScope scope)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    return scope == AudioScope::input ? defaultInput : defaultOutput;
}

bool FakeAudioHal::SetDefaultDevice(AudioScope scope, AudioObjectID device)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    (scope == AudioScope::input ? defaultInput : defaultOutput) = device;
    // Accepts any id, including 0 or one that matches no device.
    return true;
}

AudioObjectID FakeAudioHal::CreateAggregateDevice(const AggregateDescription& description)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    // Recorded before the UID check, so refused requests appear in CreatedAggregates too.
    created.push_back(description);
    if (description.uid.isEmpty())
        return kNoAudioObject;
    const auto id = nextId++;
    aggregates[id] = Aggregate { description, aggregateDelay };
    return id;
}

bool FakeAudioHal::DestroyAggregateDevice(AudioObjectID device)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    // The request is recorded even when the id isn't an aggregate; the result then is false and
    // plain devices stay untouched.
    destroyed.push_back(device);
    return aggregates.erase(device) != 0;
}

std::optional<std::vector<juce::String>> FakeAudioHal::GetAggregateFullSubDeviceList(AudioObjectID aggregate)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = aggregates.find(aggregate);
    if (it == aggregates.end())
        return std::nullopt;
    // Comes from the description alone, so it includes sub-devices that aren't present.
    return SubDeviceUIDs(it->second.description);
}

std::optional<std::vector<AudioObjectID>> FakeAudioHal::GetAggregateActiveSubDeviceList(AudioObjectID aggregate)
{
    calls.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(mutex);
    auto it = aggregates.find(aggregate);
    if (it == aggregates.end())
        return std::nullopt;
    // Worked out afresh on every call, so adding or removing a device changes the answer for an
    // existing aggregate.
    return ActiveSubDevices(it->second);
}

} // namespace plexo
