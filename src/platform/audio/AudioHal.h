#pragma once
// The audio hardware layer: what the program asks of the system's audio devices.
//
// Devices are numbered by AudioObjectID (0 is none). Every device has a name and a UID, a stream
// configuration per direction (channels per stream), a liveness flag and, on its input side, an optional
// volume in dB per element (0 the main element, 1.. the channels). The layer also keeps the program's own
// private aggregate device. All operations are safe from any thread except the audio thread.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

/** An audio device or other audio object; 0 is none. */
using AudioObjectID = std::uint32_t;

/** The selector of a property of an audio object (a four-character code). */
using AudioObjectPropertySelector = std::uint32_t;

namespace plexo {

constexpr AudioObjectID kNoAudioObject = 0;

constexpr AudioObjectPropertySelector FourCharCode(const char (&code)[5]) noexcept
{
    return (AudioObjectPropertySelector(std::uint8_t(code[0])) << 24)
         | (AudioObjectPropertySelector(std::uint8_t(code[1])) << 16)
         | (AudioObjectPropertySelector(std::uint8_t(code[2])) << 8) | AudioObjectPropertySelector(std::uint8_t(code[3]));
}

/** The device's display name. */
constexpr AudioObjectPropertySelector kAudioPropertyName = FourCharCode("lnam");
/** The device's persistent UID. */
constexpr AudioObjectPropertySelector kAudioPropertyDeviceUID = FourCharCode("uid ");

enum class AudioScope
{
    input,
    output
};

struct AudioVolumeRange
{
    double minimum = 0.0;
    double maximum = 0.0;
};

/** One sub-device of an aggregate device. */
struct AggregateSubDevice
{
    juce::String uid;
    bool driftCompensation = true;
    int driftQuality = 64;

    bool operator==(const AggregateSubDevice& o) const
    {
        return uid == o.uid && driftCompensation == o.driftCompensation && driftQuality == o.driftQuality;
    }
};

/** What an aggregate device is made of. */
struct AggregateDescription
{
    juce::String name;
    juce::String uid;
    std::vector<AggregateSubDevice> subDevices;
    juce::String masterUID; // the sub-device whose clock the aggregate follows where the system can choose
    bool isPrivate = true; // visible to this process only
};

/** The UID every device of the program's virtual audio driver carries; the base device has exactly this UID. */
inline const char* const kVirtualDriverBaseUID = "TaloPlexoAudioDevice_UID";

class AudioHal
{
public:
    virtual ~AudioHal() = default;

    /** Every device the system knows, in the system's order. */
    virtual std::vector<AudioObjectID> GetDevices() = 0;

    /** The device whose UID is exactly this one, 0 when none is present. The UID is only compared. */
    virtual AudioObjectID TranslateUIDToDevice(const juce::String& uid) = 0;

    /** A text property (kAudioPropertyName, kAudioPropertyDeviceUID); empty optional when the read fails. */
    virtual std::optional<juce::String> GetStringProperty(AudioObjectID device, AudioObjectPropertySelector selector) = 0;

    /** Channels per stream in one direction (an empty list for a device without streams there);
        empty optional when the read fails. */
    virtual std::optional<std::vector<int>> GetStreamConfiguration(AudioObjectID device, AudioScope scope) = 0;

    /** Whether the device is alive; empty optional when the read fails. */
    virtual std::optional<bool> IsAlive(AudioObjectID device) = 0;

    /** Input volume in dB at one element. */
    virtual bool HasInputVolume(AudioObjectID device, unsigned element) = 0;
    virtual std::optional<float> GetInputVolume(AudioObjectID device, unsigned element) = 0;
    virtual bool SetInputVolume(AudioObjectID device, unsigned element, float decibels) = 0;
    virtual bool HasInputVolumeRange(AudioObjectID device, unsigned element) = 0;
    virtual std::optional<AudioVolumeRange> GetInputVolumeRange(AudioObjectID device, unsigned element) = 0;

    /** The system's default device of a direction, 0 when there is none or it cannot be read. */
    virtual AudioObjectID GetDefaultDevice(AudioScope scope) = 0;
    /** Makes a device the default of a direction; false when refused. */
    virtual bool SetDefaultDevice(AudioScope scope, AudioObjectID device) = 0;

    /** Creates an aggregate device; 0 when refused. The device may appear in GetDevices() later. */
    virtual AudioObjectID CreateAggregateDevice(const AggregateDescription& description) = 0;
    virtual bool DestroyAggregateDevice(AudioObjectID device) = 0;
    /** The UIDs of all sub-devices of an aggregate, in aggregate order. */
    virtual std::optional<std::vector<juce::String>> GetAggregateFullSubDeviceList(AudioObjectID aggregate) = 0;
    /** The sub-devices of an aggregate that are present, in aggregate order. */
    virtual std::optional<std::vector<AudioObjectID>> GetAggregateActiveSubDeviceList(AudioObjectID aggregate) = 0;
};

/** Sum of the channels of a stream configuration; 0 when it could not be read. */
unsigned int TotalChannels(const std::optional<std::vector<int>>& configuration);

/** The UIDs of an aggregate's sub-devices, in aggregate order. */
std::vector<juce::String> SubDeviceUIDs(const AggregateDescription& description);

} // namespace plexo
