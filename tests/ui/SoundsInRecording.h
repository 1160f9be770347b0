#pragma once
// The sounds a recording holds, read from its samples: the stretches that hold sound, with the longest run of
// exact zeros inside each, and the check that each of them is whole.

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace plexo::test {

/** One sound: its first and one-past-last sample, and the longest run of exact zeros inside it (where it
    starts, counted from the sound's first sample). */
struct Island
{
    int64_t start = 0, end = 0, longestZeros = 0, zerosAt = -1;
    int64_t Length() const { return end - start; }
};

/** The sounds in a recording: the stretches that hold sound, where silence shorter than `gap` counts as
    inside a sound. */
inline std::vector<Island> SoundsIn(const juce::AudioBuffer<float>& b, int64_t gap)
{
    std::vector<Island> found;
    int64_t zeros = gap; // silence before the first sample
    for (int64_t i = 0; i < b.getNumSamples(); ++i)
    {
        bool zero = true;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            zero = zero && b.getSample(ch, static_cast<int>(i)) == 0.0f;
        if (zero)
        {
            ++zeros;
            continue;
        }
        if (zeros >= gap || found.empty())
            found.push_back({ i, i + 1, 0 });
        else if (zeros > found.back().longestZeros)
        {
            found.back().longestZeros = zeros;
            found.back().zerosAt = i - zeros - found.back().start;
        }
        found.back().end = i + 1;
        zeros = 0;
    }
    return found;
}

/** What a test reports of the sounds: the shortest one and the longest run of zeros inside any of them. */
struct SoundsFigures
{
    int64_t shortest = -1, longestZeros = 0;
};

inline SoundsFigures FiguresOf(const std::vector<Island>& sounds)
{
    SoundsFigures f;
    for (const auto& s : sounds)
    {
        f.longestZeros = std::max(f.longestZeros, s.longestZeros);
        f.shortest = f.shortest < 0 ? s.Length() : std::min(f.shortest, s.Length());
    }
    return f;
}

/** Each sound is whole: no run of zeros longer than a few samples inside it (a sound's own near-silence in
    its fades crosses zero, it does not stay there), and no shorter than the sound less 30 ms (what the fades
    may leave under the smallest sample). */
inline void ExpectEachWhole(const std::vector<Island>& sounds, int64_t length, double rate)
{
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        EXPECT_LE(sounds[i].longestZeros, 8) << "sound " << i << " holds a run of zeros, " << sounds[i].zerosAt
                                             << " samples after its start (at " << sounds[i].start << ", ends at "
                                             << sounds[i].end << ")";
        EXPECT_GE(sounds[i].Length(), length - static_cast<int64_t>(0.03 * rate)) << "sound " << i;
    }
}

/** One line for each sound, for the log. */
inline void PrintSounds(const std::vector<Island>& sounds)
{
    for (const auto& s : sounds)
        std::printf("  sound at %lld, %lld long, longest zeros %lld at +%lld\n", (long long) s.start,
                    (long long) s.Length(), (long long) s.longestZeros, (long long) s.zerosAt);
}

} // namespace plexo::test
