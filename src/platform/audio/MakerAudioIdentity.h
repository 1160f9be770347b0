#pragma once
// How the USB audio driver names the maker's devices, and the channel counts assumed for them.
//
// A maker device shows up twice: as a HID device (product id and serial text) and as an audio device. Its
// audio UID is built from the product's rule: a prefix, the serial text, a suffix. Products without a rule
// have no such UID.

#include <juce_core/juce_core.h>

#include <cstdint>

namespace plexo {

/** The maker's USB vendor id. */
constexpr std::uint16_t kMakerUsbVendorId = 0xF0A5;

/** The audio UID of a maker USB device; empty for a product without a rule. */
juce::String MakerAudioDeviceUID(std::uint16_t productId, const juce::String& serialNumber);

/** Whether the product has a UID rule. */
bool HasMakerAudioDeviceUID(std::uint16_t productId);

/** The channel count assumed for a product in one direction when the device itself cannot be asked; 0 unknown. */
int MakerDefaultChannelCount(std::uint16_t productId, bool input);

} // namespace plexo
