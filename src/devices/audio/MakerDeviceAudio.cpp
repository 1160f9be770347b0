/*
 * Forwards maker identity questions to the platform rules and reads audio object properties,
 * turning a missing object or failed read into an empty text or zero.
 */
#include "devices/audio/MakerDeviceAudio.h"

#include "platform/audio/MakerAudioIdentity.h"

juce::String GetCoreAudioDeviceUID(std::uint16_t productCode, const juce::String& serialNumber)
{
    return plexo::MakerAudioDeviceUID(productCode, serialNumber);
}

int GetDefaultDeviceChannelCount(std::uint16_t productCode, bool input)
{
    return plexo::MakerDefaultChannelCount(productCode, input);
}

juce::String GetAudioObjectStringProperty(plexo::AudioHal& hal, AudioObjectID object, AudioObjectPropertySelector selector)
{
    // Without an object the audio layer is not asked at all.
    if (object == plexo::kNoAudioObject)
        return {};
    return hal.GetStringProperty(object, selector).value_or(juce::String());
}

unsigned int GetAudioDeviceChannelCount(plexo::AudioHal& hal, AudioObjectID device, bool input)
{
    if (device == plexo::kNoAudioObject)
        return 0;
    // The direction flag picks the scope whose streams are summed.
    return plexo::TotalChannels(hal.GetStreamConfiguration(device, input ? plexo::AudioScope::input : plexo::AudioScope::output));
}
