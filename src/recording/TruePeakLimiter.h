#pragma once
// The exporter's limiter: holds a block stream under a true-peak ceiling, taking from each peak what it
// stands over the ceiling and little more.
//
// Peaks are detected on the signal upsampled eight times (InterSamplePeaks, the exporter's own true-peak
// reading), so the peaks between samples count as well as the samples. The gain each sample needs is the
// ceiling over the loudest channel's peak around it; a sliding minimum over the look-ahead and a moving average
// of the same length turn that into a smooth gain which is fully in place when the peak arrives (the output
// is the input `Latency()` samples late). The gain recovers with an exponential release. Channels are linked.
//
// The look-ahead and the release are short (1.5 ms and 5 ms): a voice peaks at every pitch period, a few
// milliseconds apart, and a limiter that recovers more slowly than that holds the whole voice down (a
// compressor), where this one dips under each peak and is back before the next.
//
// One thread uses a limiter; Process allocates nothing.

#include "recording/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace plexo {

class TruePeakLimiter
{
public:
    static constexpr double defaultLookAheadMs = 1.5;
    static constexpr double defaultReleaseMs = 5.0;

    /** A limiter for `channels` channels (1 or 2) at `sampleRate`, holding true peaks under `ceilingDb`
        (dBTP), with `lookAheadMs` of look-ahead and a `releaseMs` release time constant. */
    TruePeakLimiter(int channels, double sampleRate, double ceilingDb, double lookAheadMs = defaultLookAheadMs,
                    double releaseMs = defaultReleaseMs);

    /** Processes in place; the output is the input Latency() samples late. */
    void Process(juce::AudioBuffer<float>& block);

    /** Samples between a sample going in and coming out. */
    int Latency() const noexcept { return latency; }

private:
    float DetectPeak(int channel, float sample) noexcept;
    float NextGain(float required) noexcept;

    const int channels;
    const int window;  // look-ahead in samples
    const int latency;
    const float ceiling;
    const float release;
    InterSamplePeaks peaks;
    // Peak of the previous interval per channel: a peak between two samples counts for both.
    std::vector<float> lastInterval;

    // Sliding minimum of the required gain (a monotonic ring of values and their sample numbers).
    std::vector<float> minValues;
    std::vector<std::int64_t> minIndices;
    int minHead = 0, minCount = 0;
    std::int64_t sampleNumber = 0;

    float released = 1.0f;
    // Moving average of the released gain.
    std::vector<float> averageRing;
    int averagePos = 0;
    double averageSum = 0.0;
    int averageRefresh = 0;

    // Delay lines for the audio.
    std::vector<std::vector<float>> delay;
    int delayPos = 0;
};

} // namespace plexo
