/*
 * Wraps the audio layer's input volume calls so that each one first checks that the device has a
 * volume at the element. Failures come back as false or a zero range.
 */
#include "devices/audio/InputVolumePoll.h"

namespace plexo {

void ReadInputVolumeControl(AudioHal& hal, AudioObjectID device, std::uint8_t element, bool& found, float& minimum,
                            float& maximum, float& step)
{
    // The step is 1 even when no control is found, while minimum and maximum are then left as the
    // caller had them.
    step = 1.0f;
    found = hal.HasInputVolume(device, element);
    if (!found)
        return;
    minimum = 0.0f;
    maximum = 0.0f;
    if (hal.HasInputVolumeRange(device, element))
        if (const auto range = hal.GetInputVolumeRange(device, element))
        {
            minimum = (float) range->minimum;
            maximum = (float) range->maximum;
        }
}

bool IsInputDeviceAlive(AudioHal& hal, AudioObjectID device)
{
    // A failed read counts as not alive.
    return device != kNoAudioObject && hal.IsAlive(device).value_or(false);
}

void WriteInputVolume(AudioHal& hal, AudioObjectID device, std::uint8_t element, float decibels)
{
    if (hal.HasInputVolume(device, element))
        hal.SetInputVolume(device, element, decibels);
}

bool ReadInputVolume(AudioHal& hal, AudioObjectID device, std::uint8_t element, float& decibels)
{
    if (!hal.HasInputVolume(device, element))
        return false;
    const auto v = hal.GetInputVolume(device, element);
    if (!v)
        return false;
    decibels = *v;
    return true;
}

} // namespace plexo
