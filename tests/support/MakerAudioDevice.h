#pragma once
// The audio side of a simulated maker device on the fake audio layer: its UID from product and serial, two
// inputs and two outputs, and an input volume of 0 dB within -10 ... +20 dB on the master and both inputs.

#include "devices/audio/MakerDeviceAudio.h"
#include "platform/audio/FakeAudioHal.h"

#include <cstdint>
#include <string>

namespace plexo::test {

inline FakeAudioHal::Device MakerAudioDevice(std::uint16_t product, const std::string& serial,
                                             const juce::String& name = "mic")
{
    FakeAudioHal::Device d;
    d.uid = GetCoreAudioDeviceUID(product, serial);
    d.name = name;
    d.inputStreams = { 2 };
    d.outputStreams = { 2 };
    d.inputVolume = { { 0u, 0.0f }, { 1u, 0.0f }, { 2u, 0.0f } };
    d.inputVolumeRange = { { 0u, { -10.0f, 20.0f } }, { 1u, { -10.0f, 20.0f } }, { 2u, { -10.0f, 20.0f } } };
    return d;
}

} // namespace plexo::test
