#pragma once
// A maker device's audio identity, and the two small readers used wherever audio devices are listed.

#include "platform/audio/AudioHal.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** The audio device UID the USB audio driver gives a maker device; empty for a product without a rule. */
juce::String GetCoreAudioDeviceUID(std::uint16_t productCode, const juce::String& serialNumber);

/** The channel count assumed for a maker product when its device cannot be asked; 0 for an unknown product. */
int GetDefaultDeviceChannelCount(std::uint16_t productCode, bool input);

/** A text property of an audio object (plexo::kAudioPropertyName, plexo::kAudioPropertyDeviceUID); empty on any error. */
juce::String GetAudioObjectStringProperty(plexo::AudioHal& hal, AudioObjectID object, AudioObjectPropertySelector selector);

/** The device's channels in one direction, summed over its streams; 0 when they cannot be read. */
unsigned int GetAudioDeviceChannelCount(plexo::AudioHal& hal, AudioObjectID device, bool input);
