#pragma once
// The engine's audio device callback: at each device start it reads the aggregate device's channel layout
// back, publishes the device's format in AudioSettings and sets the mixer's per-start routing (own channels
// of the mix-minus outputs, their siblings, the ducking key, the solo selectors); each block it hands the
// device's channel pointers to Mixer::Process.

#include "app/AggregateDevice.h"
#include "audio/dsp/AudioSettings.h"
#include "mixer/Mixer.h"
#include "session/TaloPlexoSession.h"

#include <juce_audio_devices/juce_audio_devices.h>

class TaloPlexoAudioCallback : public juce::AudioIODeviceCallback
{
public:
    TaloPlexoAudioCallback(AudioSettings& audioSettings, Mixer& mixer, TaloPlexoSession& session,
                           AggregateDevice::AudioDeviceConfig& deviceConfig, plexo::AudioHal& hal);

    /** Audio thread. A block the mixer abandons leaves silence on every output. */
    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    /** Message thread; holds the mixer's render gate shut throughout. */
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    AudioSettings& audioSettings;
    Mixer& mixer;
    TaloPlexoSession& session;
    AggregateDevice::AudioDeviceConfig& deviceConfig;

private:
    void SetRouting();

    plexo::AudioHal& hal;
};
