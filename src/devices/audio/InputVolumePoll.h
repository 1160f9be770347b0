#pragma once
// The steps the two input-gain controls share: reading a device's volume control, and publishing a lookup.

#include "core/Property.h"
#include "platform/audio/AudioHal.h"

#include <cstdint>

namespace plexo {

/** Whether the device has an input volume in dB at the element, and its range (0, 0 when none is readable). */
void ReadInputVolumeControl(AudioHal& hal, AudioObjectID device, std::uint8_t element, bool& found, float& minimum,
                            float& maximum, float& step);

/** Whether the device reports itself alive; false without a device or when the read fails. */
bool IsInputDeviceAlive(AudioHal& hal, AudioObjectID device);

/** Writes the input volume when the device has one at the element. */
void WriteInputVolume(AudioHal& hal, AudioObjectID device, std::uint8_t element, float decibels);

/** Reads the input volume when the device has one at the element; false otherwise. */
bool ReadInputVolume(AudioHal& hal, AudioObjectID device, std::uint8_t element, float& decibels);

/** Forgets a device's volume control: not available, a zero range. */
inline void ClearInputVolumeControl(Property<bool>& available, Property<float>& minVolume, Property<float>& maxVolume)
{
    available.Set(false);
    minVolume.Set(0.0f);
    maxVolume.Set(0.0f);
}

/** Looks the device up again and publishes the result: on failure no volume control and a zero range and step;
    on success `available` from the lookup and, when found, its range and step. */
template <typename ImplType>
void PublishInputVolumeLookup(ImplType& impl, Property<float>& minVolume, Property<float>& maxVolume,
                              Property<float>& volumeStep, Property<bool>& available)
{
    bool found = false;
    float minimum = 0.0f, maximum = 0.0f, step = 0.0f;
    if (!impl.Refresh(found, minimum, maximum, step))
    {
        minVolume.Set(0.0f);
        maxVolume.Set(0.0f);
        volumeStep.Set(0.0f);
        available.Set(false);
        return;
    }
    available.Set(found);
    if (found)
    {
        minVolume.Set(minimum);
        maxVolume.Set(maximum);
        volumeStep.Set(step);
    }
}

} // namespace plexo
