#pragma once
// Drives a voice-effect processor block by block the way the chain does.

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace plexo::test {

constexpr double testRate = 48000.0;
constexpr int testBlock = 64;

/** Runs a stereo signal (left, right) through the processor in blocks; returns the processed buffer. */
template <typename P>
juce::AudioBuffer<float> RunThrough(P& p, const std::vector<float>& left, const std::vector<float>& right,
                                    int block = testBlock)
{
    const int n = static_cast<int>(left.size());
    juce::AudioBuffer<float> all(2, n);
    all.copyFrom(0, 0, left.data(), n);
    all.copyFrom(1, 0, right.data(), n);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> chunk(2, block);
    for (int start = 0; start < n; start += block)
    {
        const int len = std::min(block, n - start);
        chunk.setSize(2, len, false, false, true);
        chunk.copyFrom(0, 0, all, 0, start, len);
        chunk.copyFrom(1, 0, all, 1, start, len);
        p.processBlock(chunk, midi);
        all.copyFrom(0, start, chunk, 0, 0, len);
        all.copyFrom(1, start, chunk, 1, 0, len);
    }
    return all;
}

template <typename P>
juce::AudioBuffer<float> RunThrough(P& p, const std::vector<float>& mono, int block = testBlock)
{
    return RunThrough(p, mono, mono, block);
}

/** Silence long enough for a bypass fade to finish (it settles within 6632 samples at 48 kHz). */
inline std::vector<float> Silence(int n = 9600) { return std::vector<float>(static_cast<size_t>(n), 0.0f); }

inline std::vector<float> Noise(int n, float amp = 0.3f, int seed = 1)
{
    juce::Random r(seed);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = amp * (2.0f * r.nextFloat() - 1.0f);
    return v;
}

} // namespace plexo::test
