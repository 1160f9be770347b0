#pragma once
// The console's aggregate audio device: which devices it joins (the devices bound to the session's four
// device channels, the virtual driver's devices and the monitor output), its description, and the channel
// layout read back from the running device.
//
// Everything here runs on the message thread while no audio block runs.

#include "mixer/AudioDeviceConfig.h"
#include "core/Clock.h"
#include "platform/audio/AudioHal.h"
#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

class TaloPlexoSession;

struct AggregateDevice
{
    using AudioDeviceConfig = ::AudioDeviceConfig;

    /** The aggregate device's name (the application's) and UID. */
    static constexpr const char* name = "TALO Plexo";
    static constexpr const char* uid = "com.Talo.TaloPlexo";
    /** How long a new aggregate device is awaited in the system's device list. */
    static constexpr double appearTimeoutMs = 500.0;
};

namespace plexo {

/** What the aggregate device needs to know of one of the session's device channels. */
struct AggregateChannel
{
    ChannelUID uid;
    /** The bound audio device's UID. */
    juce::String deviceUID;
    bool isNonTaloDevice = false;
    std::uint16_t product = 0;
    int headphoneIndex = -1;
};

/** What the aggregate device is built from. */
struct AggregateRequest
{
    std::array<AggregateChannel, 4> channels;
    /** Whether a virtual channel carries virtual device 4, or 5. */
    bool wantVirtual4 = false;
    bool wantVirtual5 = false;
    /** The "OutputDevice" setting: the monitor output's name, empty for none. */
    juce::String outputDevice;
};

/** What the aggregate device is built from, taken from the session's four device channels and two virtual
    channels, and the "OutputDevice" setting. */
AggregateRequest AggregateRequestOf(const TaloPlexoSession& session, const juce::String& outputDevice = {});

/** The number of set bits (the inputs a channel's bitmap names). */
int CountSetBits(std::uint32_t bits) noexcept;

/** The virtual driver's devices in the order they join the aggregate, with whether each is wanted. */
std::vector<juce::String> VirtualDeviceUIDsFor(const AggregateRequest& request);

/**
    Chooses the sub-devices and replaces the record: deviceId 0, the sub-device UIDs, the channel totals,
    the monitor's UID and the name; layout and siblings empty. A UID already listed is not listed again.
*/
void ChooseAggregateSubDevices(AudioHal& hal, const AggregateRequest& request, AudioDeviceConfig& config);

/** The description the aggregate device is created from. */
AggregateDescription DescribeAggregate(const AudioDeviceConfig& config);

/** Reads the system's device list again and again until it holds the device or the time is up. */
bool WaitForAudioDevice(AudioHal& hal, AudioObjectID device, Clock& clock,
                        double timeoutMs = AggregateDevice::appearTimeoutMs);

/**
    The layout of the running aggregate: device channels over the maker's devices (recognised by the names
    of the firmware offers in their UIDs), keys 4 to 6 over the virtual block, key 7 over the monitor.
*/
void ReadAggregateLayout(AudioHal& hal, const AggregateRequest& request, const juce::StringArray& makerNames,
                         AudioDeviceConfig& config);

/** Drops every layout index the open device does not deliver (and every negative one). */
void LimitLayoutToChannels(AudioDeviceConfig& config, int numInputs, int numOutputs);

} // namespace plexo
