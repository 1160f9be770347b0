#pragma once
// Small signal helpers for the DSP tests.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace plexo::test {

inline float DbToGain(float dB) { return std::pow(10.0f, dB / 20.0f); }
inline float GainToDb(float g) { return 20.0f * std::log10(g); }

/** A stereo buffer holding a sine of the given peak amplitude, starting at sample offset `start`. */
inline void FillSine(juce::AudioBuffer<float>& b, double frequency, double sampleRate, float amplitude, long start)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(c, i, amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency
                                                                        * static_cast<double>(start + i) / sampleRate)));
}

inline void Fill(juce::AudioBuffer<float>& b, float v)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill(b.getWritePointer(c), v, b.getNumSamples());
}

/** A stereo buffer of reproducible noise in [-1, 1). */
inline juce::AudioBuffer<float> Noise(int channels, int samples, int seed = 1)
{
    juce::AudioBuffer<float> b(channels, samples);
    juce::Random r(seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample(c, i, r.nextFloat() * 2.0f - 1.0f);
    return b;
}

inline bool BitEqual(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels = 2)
{
    for (int c = 0; c < channels; ++c)
        if (std::memcmp(a.getReadPointer(c), b.getReadPointer(c), sizeof(float) * static_cast<size_t>(a.getNumSamples())) != 0)
            return false;
    return true;
}

} // namespace plexo::test
