#pragma once
// The fade pads' envelope as the render applies it (audio thread): one gain per sample over a pair, with
// the host's part of the pair optionally kept whole. The render applies it before the censor, trash-talk
// and mute stages, so those always have the last word over what the audience hears.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace plexo {

struct FadeEnvelope
{
    /** One gain per sample of the block; null while the fade is fully open (nothing to do). */
    const float* gains = nullptr;
    /** The host's part of the faded signal, kept whole: out = out * e + host * (1 - e). Null: none. */
    const juce::AudioBuffer<float>* host = nullptr;

    bool Active() const noexcept { return gains != nullptr; }

    /** Applies the envelope to the first n samples of both channels of target. */
    void Apply(juce::AudioBuffer<float>& target, int n) const noexcept
    {
        if (gains == nullptr)
            return;
        n = std::min(n, target.getNumSamples());
        for (int c = 0; c < std::min(2, target.getNumChannels()); ++c)
        {
            float* t = target.getWritePointer(c);
            if (host != nullptr && host->getNumChannels() > c && host->getNumSamples() >= n)
            {
                const float* h = host->getReadPointer(c);
                for (int i = 0; i < n; ++i)
                    t[i] = t[i] * gains[i] + h[i] * (1.0f - gains[i]);
            }
            else
                juce::FloatVectorOperations::multiply(t, gains, n);
        }
    }

    /** The same envelope without a host part. */
    FadeEnvelope WithoutHost() const noexcept { return { gains, nullptr }; }
};

} // namespace plexo
