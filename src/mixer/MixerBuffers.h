#pragma once
// Sizing and silencing of the mixer's stereo work buffers.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

namespace plexo {

/** Silences a buffer and sets its cleared flag, unless it is already flagged cleared. */
inline void SilenceBuffer(juce::AudioBuffer<float>& buffer) noexcept
{
    if (!buffer.hasBeenCleared())
        buffer.clear();
}

/** True when every one of the n samples is +0 (not even -0: silence at rest must stay bit for bit the same). */
inline bool IsPositiveZero(const float* samples, int n) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t b;
        std::memcpy(&b, samples + i, sizeof b);
        bits |= b;
    }
    return bits == 0;
}

/** Gives a buffer `channels` x n silent samples, keeping it when it already has that shape; n = 0 releases
    its storage. Message thread, while no block runs (a format change, with the render gate shut). */
inline void SizeWorkBuffer(juce::AudioBuffer<float>& buffer, int n, int channels = 2)
{
    if (n <= 0)
    {
        buffer = juce::AudioBuffer<float>();
        return;
    }
    if (buffer.getNumChannels() == channels && buffer.getNumSamples() == n)
        return;
    buffer.setSize(channels, n, false, false, false);
    buffer.clear();
}

} // namespace plexo
