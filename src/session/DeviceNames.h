#pragma once
// Display names of device channels and wireless transmitters.

#include "session/SessionData.h"

#include <juce_core/juce_core.h>

#include <cstdint>

class HidDevices;

/** The name of transmitter `channel` (1 or 2) of a wireless system: its family text, then " TX1" or " TX2". */
juce::String GetWirelessTxName(int channel, std::uint16_t product);

/** The display name of a device channel; `product` is the channel's product id (the receiver's for a channel
    reached through a receiver). Empty when the device has gone. */
juce::String GetDeviceName(HidDevices& devices, ChannelUID channel, std::uint16_t product);
