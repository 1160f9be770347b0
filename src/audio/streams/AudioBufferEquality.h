#pragma once
// How a property of juce::AudioBuffer<float> decides that a new block is "the same" and skips its signals.
//
// Two blocks are equal when they have the same channel count, the same length and bit-identical samples.
// Comparing bits (not float values) keeps Set idempotent for any content, NaN included, and treats a block
// that differs only in the sign of a zero as a change, which is the safe side: a player stops and takes it.
// The buffers' "is clear" flags are not compared; they describe how the memory got there, not the audio.

#include <juce_audio_basics/juce_audio_basics.h>

#include "core/Property.h"

#include <cstring>

namespace plexo {

template <>
struct PropertyEquality<juce::AudioBuffer<float>>
{
    static bool Equal(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (&a == &b)
            return true;
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        const auto bytes = static_cast<size_t>(a.getNumSamples()) * sizeof(float);
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), bytes) != 0)
                return false;
        return true;
    }
};

} // namespace plexo
