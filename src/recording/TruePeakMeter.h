#pragma once
// True peaks read finer than the loudness library reads them.
//
// `InterSamplePeaks` upsamples each channel eight times with a long Kaiser-windowed sinc (32 taps per
// phase), so that the peaks between samples of full-band material (noise, cymbals, a codec's output) are
// read within about 0.2 dB of the band-limited signal, where a four-times upsampler with a short filter
// reads them up to a dB low. `TruePeakMeter` keeps the largest of them over a block stream. The exporter's
// limiter and its measurements use the same upsampler, so what one holds under a ceiling the other reads
// under it.
//
// One thread uses an object; nothing allocates after construction.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace plexo {

class InterSamplePeaks
{
public:
    static constexpr int oversampling = 8;
    static constexpr int tapsPerPhase = 32;
    /** The interval a step reads lies between the inputs this many and one fewer steps back. */
    static constexpr int intervalBack = tapsPerPhase / 2;

    explicit InterSamplePeaks(int channels);

    /** Takes a channel's next input and returns the largest magnitude of the upsampled signal in the interval
        `intervalBack` inputs back, both of its ends included. Every channel takes one input per step. */
    float Next(int channel, float sample) noexcept;
    /** Ends a step: each channel has taken its input. */
    void Step() noexcept { historyPos = (historyPos + 1) % tapsPerPhase; }
    void Reset() noexcept;

private:
    // taps[j][phase]: one tap of every phase side by side, so that the phases are worked out together.
    std::array<std::array<float, oversampling>, tapsPerPhase> taps {};
    // Per channel a doubled ring: the last tapsPerPhase inputs are contiguous.
    std::vector<std::vector<float>> history;
    int historyPos = 0;
};

class TruePeakMeter
{
public:
    explicit TruePeakMeter(int channels);

    /** Measures the first numSamples of the block's channels (at most the meter's). */
    void Add(const juce::AudioBuffer<float>& block, int numSamples) noexcept;
    /** The largest true peak so far, in dBTP; -inf when there was none. The last inputs' intervals are read
        as if silence followed them. */
    double PeakDb() const noexcept;
    void Reset() noexcept;

private:
    InterSamplePeaks peaks;
    int channels;
    float peak = 0.0f;
    mutable InterSamplePeaks tail;   // a copy run on silence to read the last intervals
};

} // namespace plexo
