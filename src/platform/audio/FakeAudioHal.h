#pragma once
// An audio hardware layer in memory: scripted devices, volumes and defaults, recorded aggregate devices.

#include "platform/audio/AudioHal.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace plexo {

class FakeAudioHal : public AudioHal
{
public:
    struct Device
    {
        juce::String uid;
        juce::String name;
        std::vector<int> inputStreams; // channels per input stream
        std::vector<int> outputStreams; // channels per output stream
        bool alive = true;
        std::map<unsigned, float> inputVolume; // elements with an input volume in dB
        std::map<unsigned, AudioVolumeRange> inputVolumeRange; // elements with a dB range
        bool failName = false; // reads of these properties fail
        bool failUID = false;
        bool failConfiguration = false;
        bool failAlive = false;
        bool failVolumeRange = false;
    };

    struct VolumeWrite
    {
        AudioObjectID device;
        unsigned element;
        float decibels;
    };

    FakeAudioHal() = default;

    /** Adds a device at the end of the list; returns its id. */
    AudioObjectID AddDevice(Device device);
    void RemoveDevice(AudioObjectID id);
    /** Changes a device in place (under the layer's lock). */
    void Modify(AudioObjectID id, const std::function<void(Device&)>& change);

    /** Defaults: reading gives these, and setting one changes it. */
    void SetDefaults(AudioObjectID input, AudioObjectID output);

    /** A new aggregate appears in GetDevices() only after this many further reads of the list. */
    void DelayNewAggregates(int listReads);

    /** What was asked of the layer. */
    std::vector<AggregateDescription> CreatedAggregates() const;
    std::vector<AudioObjectID> DestroyedAggregates() const;
    std::vector<VolumeWrite> VolumeWrites() const;
    int DeviceListReads() const;
    /** How many calls of the audio layer's interface were made (any thread). */
    int Calls() const;

    // AudioHal
    std::vector<AudioObjectID> GetDevices() override;
    AudioObjectID TranslateUIDToDevice(const juce::String& uid) override;
    std::optional<juce::String> GetStringProperty(AudioObjectID device, AudioObjectPropertySelector selector) override;
    std::optional<std::vector<int>> GetStreamConfiguration(AudioObjectID device, AudioScope scope) override;
    std::optional<bool> IsAlive(AudioObjectID device) override;
    bool HasInputVolume(AudioObjectID device, unsigned element) override;
    std::optional<float> GetInputVolume(AudioObjectID device, unsigned element) override;
    bool SetInputVolume(AudioObjectID device, unsigned element, float decibels) override;
    bool HasInputVolumeRange(AudioObjectID device, unsigned element) override;
    std::optional<AudioVolumeRange> GetInputVolumeRange(AudioObjectID device, unsigned element) override;
    AudioObjectID GetDefaultDevice(AudioScope scope) override;
    bool SetDefaultDevice(AudioScope scope, AudioObjectID device) override;
    AudioObjectID CreateAggregateDevice(const AggregateDescription& description) override;
    bool DestroyAggregateDevice(AudioObjectID device) override;
    std::optional<std::vector<juce::String>> GetAggregateFullSubDeviceList(AudioObjectID aggregate) override;
    std::optional<std::vector<AudioObjectID>> GetAggregateActiveSubDeviceList(AudioObjectID aggregate) override;

private:
    struct Aggregate
    {
        AggregateDescription description;
        int hiddenForReads = 0;
    };

    const Device* Find(AudioObjectID id) const; // lock held
    std::vector<AudioObjectID> ActiveSubDevices(const Aggregate& aggregate) const; // lock held
    std::optional<std::vector<int>> AggregateStreams(const Aggregate& aggregate, AudioScope scope) const; // lock held

    mutable std::mutex mutex;
    std::vector<std::pair<AudioObjectID, Device>> devices;
    std::map<AudioObjectID, Aggregate> aggregates;
    AudioObjectID nextId = 100;
    AudioObjectID defaultInput = 0;
    AudioObjectID defaultOutput = 0;
    int aggregateDelay = 0;
    int listReads = 0;
    std::atomic<int> calls { 0 };
    std::vector<AggregateDescription> created;
    std::vector<AudioObjectID> destroyed;
    std::vector<VolumeWrite> volumeWrites;
};

} // namespace plexo
