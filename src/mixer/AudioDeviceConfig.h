#pragma once
// The channel layout of the aggregate device: which device channels carry each mixer channel and output.
// The engine fills it when it builds the device and again when the device starts; the mixer keeps a
// reference for the block render. Written only while no block is being rendered.

#include "platform/audio/AudioHal.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <vector>

/** One layout key's device channels. */
struct ChannelLayout
{
    std::vector<int> inputs;  ///< aggregate input channel indices, ascending and consecutive
    std::vector<int> outputs; ///< aggregate output channel indices
    int headphoneIndex = -1;  ///< headphone pair 0 to 3, -1 none
};

/**
    Layout keys: 0 to 3 the device channels, 4 and 5 the virtual channels, 6 the stream output,
    7 the monitor output.
*/
struct AudioDeviceConfig
{
    AudioObjectID deviceId = plexo::kNoAudioObject;
    std::vector<juce::String> subDeviceUIDs;
    std::map<int, ChannelLayout> channels;
    /** First device channel of a device -> the further device channels of the same device. */
    std::map<int, std::vector<int>> siblings;
    juce::String name;
    int inputChannelsNeeded = 0;
    int outputChannelsNeeded = 0;
    std::uint32_t configuredKeys = 0;
    juce::String monitorDeviceUID;

    /** Stores key's inputs (firstInput, firstInput + 1, ...) and outputs likewise, and marks the key. */
    void SetChannel(int key, int firstInput, int firstOutput, int numInputs, int numOutputs, int headphoneIndex)
    {
        ChannelLayout& layout = channels[key];
        layout.inputs.clear();
        layout.outputs.clear();
        for (int i = 0; i < numInputs; ++i)
            layout.inputs.push_back(firstInput + i);
        for (int i = 0; i < numOutputs; ++i)
            layout.outputs.push_back(firstOutput + i);
        layout.headphoneIndex = headphoneIndex;
        configuredKeys |= (1u << (static_cast<unsigned>(key) % 32u));
    }
};
