#pragma once
// A lock-free single-producer, single-consumer ring of multichannel audio.

#include "audio/streams/AudioStream.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

/**
    The ring between a reader thread and the audio thread. One slot always stays free, so a ring of
    capacity N holds at most N - 1 samples. Write and Read never lock or allocate; each publishes only its own
    index. Reset belongs to the producer side and must not overlap a Write or a Read.

    Blocks with other channel counts than the ring are mapped by ChannelGain (see there), save more than two
    channels into two: those take the stereo down-mix (StereoDownMix), the centre and the surrounds going to
    both sides. A fold of several channels into one can sum to more than any of them: with a sampleBound, the
    channels that collect a fold are clipped to +-sampleBound, so a ring of bounded samples hands nothing
    beyond the bound to a narrower block (and takes nothing beyond it from a wider one).
*/
class CircularAudioBuffer : public AudioStream, public juce::AbstractFifo
{
public:
    /** A sampleBound of 0 leaves every sample as the mapping makes it. */
    CircularAudioBuffer(int capacity, int numChannels, float sampleBound = 0.0f);

    int64_t GetFreeSpace() override;
    void Write(const juce::AudioBuffer<float>& block) override;
    int64_t GetNumReady() override;
    void Read(juce::AudioBuffer<float>& block) override;
    /** In one pass where every output channel takes one ring channel (the ring has no more channels than the
        output) and the ring holds the whole block; false otherwise. */
    bool ReadAdding(juce::AudioBuffer<float>& output, float gain) noexcept override;
    void Reset() override;

    /** Writes up to numSamples from raw channel pointers (mapped like Write); returns the samples stored. */
    int WriteFrom(const float* const* source, int numSourceChannels, int numSamples) noexcept;

    int GetCapacity() const noexcept { return getTotalSize(); }

    /**
        Pairs destination with source channels in one walk: both indices start at 0 and move up together,
        each stopping at its last channel, until both are on their last one. visit(dest, source) is called for
        each pair in order. A destination channel therefore collects the sum of the source channels paired
        with it (2 -> 1 gives both to 0; 4 -> 2 gives 0 to 0 and 1, 2, 3 to 1; 1 -> 2 gives 0 to both).
    */
    template <typename Visit>
    static void ChannelGain(int numDest, int numSource, Visit&& visit)
    {
        if (numDest <= 0 || numSource <= 0)
            return;
        int d = 0, s = 0;
        for (;;)
        {
            visit(d, s);
            if (d == numDest - 1 && s == numSource - 1)
                return;
            d = juce::jmin(d + 1, numDest - 1);
            s = juce::jmin(s + 1, numSource - 1);
        }
    }

    /** Gain of a write: min(block, ring channels) / max(block, ring channels). */
    static float WriteGain(int blockChannels, int ringChannels) noexcept;
    /** Gain of a read: output / ring channels when the output has fewer, else 1. */
    static float ReadGain(int outputChannels, int ringChannels) noexcept;
    /** Whether mapping numSource channels onto numDest folds several sources into the last destination
        channel (where every extra source goes). */
    static bool Folds(int numDest, int numSource) noexcept { return numDest > 0 && numSource > numDest; }

    /** Whether numSource channels go into numDest by the stereo down-mix: more than two into two. */
    static bool DownMixes(int numDest, int numSource) noexcept { return numDest == 2 && numSource > 2; }
    /** The share of source channel `source` (of numSource, in the WAV order: L, R, C, LFE, then the surrounds
        left and right in turn) in the left and the right channel of the stereo down-mix: left and right at
        1, the centre and a back centre at 0.707 on both sides, each surround at 0.707 on its own side, the LFE
        left out; every share is then scaled so that a side's shares sum to 1 (ffmpeg's and ITU-R BS.775's
        down-mix, normalised). The 4-channel order is L, R, Ls, Rs; from 9 channels on the extra ones go left
        and right in turn, as surrounds. */
    static void StereoDownMix(int numSource, int source, float& left, float& right) noexcept;

private:
    /** Consumer's side: warms the cache for a read of as many samples as the one that took the two spans. */
    [[gnu::always_inline]] inline void PrefetchAfter(int start1, int size1, int start2, int size2) const noexcept;

    const int numChannels;
    const float bound;
    const int ringSize; // the fifo's size, which never changes
    static constexpr size_t lineFloats = 16; // a cache line of samples
    static size_t StrideFor(int samples) noexcept;
    juce::HeapBlock<float> memory;
    std::vector<float*> channelStarts; // one per channel, each on a line of its own in memory
};
