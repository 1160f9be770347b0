#pragma once
// The device names of the firmware offer rows, in row order (empty where a row has no name). Audio devices
// whose names contain one of them are the maker's own, which the program finds over HID instead.

#include <juce_core/juce_core.h>

namespace plexo {

const juce::StringArray& FirmwareOfferNames();

/** Whether a device name contains the name of any offer row (rows without a name are ignored). */
bool IsMakerDeviceName(const juce::String& deviceName);

} // namespace plexo
