#include "app/TaloPlexoAudioCallback.h"

#include "core/ThreadPriority.h"
#include "devices/audio/FirmwareOfferNames.h"

TaloPlexoAudioCallback::TaloPlexoAudioCallback(AudioSettings& settings, Mixer& m,
                                               TaloPlexoSession& s,
                                               AggregateDevice::AudioDeviceConfig& config, plexo::AudioHal& h)
    : audioSettings(settings), mixer(m), session(s), deviceConfig(config), hal(h)
{
}

void TaloPlexoAudioCallback::audioDeviceIOCallbackWithContext(const float* const* inputs, int, float* const* outputs,
                                                             int numOutputs, int numSamples,
                                                             const juce::AudioIODeviceCallbackContext&)
{
    // A card's callback thread runs at normal priority as the driver made it; the mix outranks what feeds it.
    plexo::ThreadPriority::MixOnThisThread();
    if (mixer.Process(inputs, outputs, numSamples) || outputs == nullptr)
        return;
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear(outputs[c], numSamples);
}

void TaloPlexoAudioCallback::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // The layout, the format and the routing change together; no block renders on half of them, even when a
    // device starts its blocks before this returns.
    const plexo::RenderGate::Shut shut(audioSettings.renderGate);
    // The layout of the running aggregate device; only channels the device delivers are kept.
    if (deviceConfig.deviceId != plexo::kNoAudioObject)
        plexo::ReadAggregateLayout(hal, plexo::AggregateRequestOf(session), plexo::FirmwareOfferNames(), deviceConfig);
    if (device != nullptr)
        plexo::LimitLayoutToChannels(deviceConfig, device->getActiveInputChannels().countNumberOfSetBits(),
                                     device->getActiveOutputChannels().countNumberOfSetBits());
    mixer.ApplyInputLayout();

    if (device != nullptr)
    {
        audioSettings.sampleRate.Set(device->getCurrentSampleRate());
        audioSettings.numInputChannels.Set(
            static_cast<unsigned long>(device->getActiveInputChannels().countNumberOfSetBits()));
        audioSettings.numOutputChannels.Set(
            static_cast<unsigned long>(device->getActiveOutputChannels().countNumberOfSetBits()));
        audioSettings.blockSize.Set(static_cast<unsigned long>(std::max(0, device->getCurrentBufferSizeSamples())));
        audioSettings.inputLatency.Set(static_cast<unsigned long>(std::max(0, device->getInputLatencyInSamples())));
        audioSettings.outputLatency.Set(static_cast<unsigned long>(std::max(0, device->getOutputLatencyInSamples())));
    }
    SetRouting();
}

void TaloPlexoAudioCallback::SetRouting()
{
    // Own channels: the k-th device channel with a headphone output is the one headphone pair k leaves out.
    std::array<int, Mixer::numOwnChannels> own;
    own.fill(Mixer::noOwnChannel);
    size_t next = 0;
    for (size_t i = 0; i < size_t(TaloPlexoSession::kNumDeviceSlots) && next < own.size(); ++i)
        if (session.audioDeviceChannels[i].headphoneIndex.Get() != -1)
            own[next++] = static_cast<int>(i);
    for (size_t k = 0; k < own.size(); ++k)
        mixer.ownChannels[k].store(own[k], std::memory_order_release);

    for (auto& [type, strip] : mixer.strips)
        strip->firstOwnChannel.Set(static_cast<int>(type) == own[0]);
    mixer.UpdateSoloSelectors();

    // Further channels of the same device leave the headphone mix with their own channel.
    for (int k : { 0, 1, 2, 3, 6 })
        mixer.mixMinus[static_cast<size_t>(k)]->sourceChannels.clear();
    for (const auto& [first, siblings] : deviceConfig.siblings)
        for (size_t k = 0; k < own.size(); ++k)
            if (first == own[k])
            {
                mixer.mixMinus[k]->sourceChannels = siblings;
                if (k == 0)
                    mixer.mixMinus[6]->sourceChannels = siblings;
            }

    // The ducking key: the first device channel that holds a device.
    int key = -1;
    for (size_t i = 0; i < size_t(TaloPlexoSession::kNumDeviceSlots) && key < 0; ++i)
        if (session.audioDeviceChannels[i].uid.Get().sessionUID.commsUID != -1)
            key = static_cast<int>(i);
    mixer.duckingKeyBuffer.store(&mixer.silentBuffer, std::memory_order_release);
    for (auto& [type, strip] : mixer.strips)
    {
        const bool isKey = static_cast<int>(type) == key;
        strip->duckingKey.Set(isKey);
        strip->EnableDuckerFunction(!isKey);
        if (isKey)
            if (StereoChannelStrip* inStream = mixer.GetStreamMix().FindStrip(type))
                mixer.duckingKeyBuffer.store(&inStream->muteOutput, std::memory_order_release);
    }
}
