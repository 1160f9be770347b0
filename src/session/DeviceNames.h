#pragma once
// The device channels a mixer slot can take, and their display names.

#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class HidDevices;

/** A channel name as it is shown: the default names that the session stores as translation keys ("SOUNDS",
    "SYSTEM", "VIRTUAL", "AUDIO_DEVICE") are shown translated; any other name is shown as stored. */
juce::String ChannelNameShown(const juce::String& storedName);

/** The name of transmitter `channel` (1 or 2) of a wireless system: its family text, then " TX1" or " TX2". */
juce::String GetWirelessTxName(int channel, std::uint16_t product);

/** The display name of a device channel; `product` is the channel's product id (the receiver's for a channel
    reached through a receiver). Empty when the device has gone. */
juce::String GetDeviceName(HidDevices& devices, ChannelUID channel, std::uint16_t product);

/** True when a target cannot be given to a mixer slot: the transport no longer knows it; it needs a firmware
    update and `keepUpdateRequired` is false; or it is a transmitter reached only through its receiver
    (products 30, 41, 45, 68, 86, 99). */
bool IsUnassignableDevice(HidDevices& devices, int target, bool keepUpdateRequired);

/** The device channels a mixer slot can take, in the transport's target order: a receiver gives its two
    transmitters, product 35 its two inputs, any other device one channel of its type.
    Without `keepUpdateRequired` each target's update need is asked, which can block for seconds on a
    wireless device that does not answer: call it on user actions and device events only. */
std::vector<ChannelUID> ListAssignableChannels(HidDevices& devices, bool keepUpdateRequired);

/** A target's update need as far as it is known now; empty while its device is still being asked. */
using UpdateNeedQuery = std::function<std::optional<bool>(int target)>;

/** As above, with the update need taken from `updateNeed`, which never waits on a device: a target whose
    need is not known yet is left out for now (its channels come when its answer does). */
std::vector<ChannelUID> ListAssignableChannels(HidDevices& devices, bool keepUpdateRequired,
                                               const UpdateNeedQuery& updateNeed);
