#pragma once
// The audio hardware layer over Linux: ALSA cards found through procfs and sysfs, the virtual driver's
// devices in process, and the program's aggregate devices.
//
// Cards are read from <root>/proc/asound and <root>/sys/class/sound, so tests can point the layer at a
// fixture tree. A maker USB card carries exactly the UID the maker's audio identity rule builds from its
// product id and serial; other cards get stable UIDs from their USB identity or ALSA card id. There is no
// system default device this process may change: reading gives 0 and setting is refused.

#include "platform/audio/AudioHal.h"

#include <map>
#include <mutex>

namespace plexo {

class LinuxAudioHal : public AudioHal
{
public:
    struct Options
    {
        juce::File root { "/" }; // where proc/ and sys/ are found
        bool useAlsaMixer = true; // input volumes through the ALSA mixer of each card

        /** The root "/" unless the environment names another in PLEXO_SYSFS_ROOT (then the mixer is off). */
        static Options FromEnvironment();
    };

    explicit LinuxAudioHal(Options options);
    ~LinuxAudioHal() override;

    /** The ALSA card's own name (as ALSA lists it), empty for a device that is no card. */
    juce::String GetAlsaCardName(AudioObjectID device);
    /** What an aggregate device was created from; empty for any other device. */
    std::optional<AggregateDescription> GetAggregateDescription(AudioObjectID device);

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
    struct Entry
    {
        juce::String uid;
        std::optional<juce::String> name;
        std::vector<int> inputStreams;
        std::vector<int> outputStreams;
        int card = -1; // ALSA card number, -1 for the virtual devices
        juce::String cardName;
    };

    void Rescan(); // lock held
    const Entry* Find(AudioObjectID id); // lock held; rescans once when the id is unknown
    AudioObjectID IdFor(const juce::String& uid); // lock held
    std::vector<AudioObjectID> ActiveSubDevices(const AggregateDescription& description) const; // lock held
    std::optional<int> MixerCard(AudioObjectID device, unsigned element); // lock held

    const Options options;
    std::mutex mutex;
    std::vector<std::pair<AudioObjectID, Entry>> entries; // cards, then the virtual devices
    std::map<juce::String, AudioObjectID> ids; // every UID ever seen keeps its id
    std::map<AudioObjectID, AggregateDescription> aggregates;
    AudioObjectID nextId = 64;
};

} // namespace plexo
