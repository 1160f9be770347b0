/*
 * Ties opening a sound file to the limits it must meet: a reader is made, refused when its
 * channels, rate or length fall outside them, and only then asked for a duration. BoundSamples
 * stands apart and works on buffers already read.
 */
#include "audio/formats/PlayableSound.h"

#include "audio/formats/SafeWavAudioFormat.h"

#include <algorithm>
#include <cmath>

namespace plexo {

bool IsPlayableSound(const juce::AudioFormatReader& reader) noexcept
{
    return reader.numChannels >= 1 && reader.numChannels <= (unsigned) PlayableSoundLimits::maxChannels
           && reader.sampleRate >= PlayableSoundLimits::minSampleRate
           && reader.sampleRate <= PlayableSoundLimits::maxSampleRate && reader.lengthInSamples >= 0;
}

bool HoldsSound(const juce::AudioFormatReader& reader) noexcept
{
    return IsPlayableSound(reader) && reader.lengthInSamples > 0;
}

std::unique_ptr<juce::AudioFormatReader> OpenPlayableSound(juce::AudioFormatManager& formats, const juce::File& file)
{
    auto reader = CreateAudioReader(formats, file);
    if (reader == nullptr || !IsPlayableSound(*reader))
        return nullptr;
    return reader;
}

double PlayableSeconds(juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto reader = OpenPlayableSound(formats, file);
    if (reader == nullptr)
        return 0.0;
    // An accepted reader has a rate of at least minSampleRate, so this never divides by zero;
    // 88200 frames at 44100 Hz give 2.0.
    return static_cast<double>(reader->lengthInSamples) / reader->sampleRate;
}

void BoundSamples(float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* samples = channels[ch];
        if (samples == nullptr)
            continue;
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = samples[i];
            // The finite test comes first because std::clamp would hand a NaN back unchanged.
            samples[i] = std::isfinite(v) ? std::clamp(v, -maxSampleMagnitude, maxSampleMagnitude) : 0.0f;
        }
    }
}

} // namespace plexo
