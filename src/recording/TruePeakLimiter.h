#pragma once
// The exporter's limiter: holds a block stream under a true-peak ceiling by riding its level, not by shaping
// its waveform.
//
// Peaks are detected on the signal upsampled eight times (InterSamplePeaks, the exporter's own true-peak
// reading), so the peaks between samples count as well as the samples. The gain each sample needs is the
// ceiling over the loudest channel's peak around it. A sliding minimum over the look-ahead and a hold keeps
// the lowest gain needed; a moving average over the look-ahead turns that into a ramp that is fully in place
// when the peak arrives (the output is the input `Latency()` samples late), so the gain never steps. After the
// hold the gain recovers with an exponential release of tens of milliseconds: a voice is held down through its
// syllables, not let up between its pitch periods (a few milliseconds apart), which would put the gain's ripple
// into the wave; a slower one holds the voice down so long that the loudness it costs asks for far more gain.
//
// The limiter also measures what it did: per 20 ms window of its output, how much of the output is not a
// scaled copy of its input (the least-squares gain of each window taken out, so slow gain riding costs
// nothing), and reports that part in the tenth of windows it turned down most (`UnscaledDb`), with how far it
// turned them down (`TurnedDownDb`).
//
// One thread uses a limiter (the exporter's, never the audio thread); its record of windows is reserved at
// construction for the length it is told.

#include "recording/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace plexo {

class TruePeakLimiter
{
public:
    static constexpr double defaultLookAheadMs = 5.0;
    static constexpr double defaultHoldMs = 6.0;
    static constexpr double defaultReleaseMs = 35.0;
    /** The windows the limiter's own measure of what it did is taken over. */
    static constexpr double measureWindowMs = 20.0;
    /** The share of the windows, those turned down most, that measure looks at. */
    static constexpr double measureShare = 0.1;

    /** A limiter for `channels` channels (1 or 2) at `sampleRate`, holding true peaks under `ceilingDb`
        (dBTP), with `lookAheadMs` of look-ahead (the gain's ramp), a hold and a `releaseMs` release time
        constant. `expectedSamples` sizes the record of its windows. */
    TruePeakLimiter(int channels, double sampleRate, double ceilingDb, double lookAheadMs = defaultLookAheadMs,
                    double releaseMs = defaultReleaseMs, double holdMs = defaultHoldMs,
                    std::uint64_t expectedSamples = 0);

    /** Processes in place; the output is the input Latency() samples late. */
    void Process(juce::AudioBuffer<float>& block);

    /** Samples between a sample going in and coming out. */
    int Latency() const noexcept { return latency; }

    /** The part of the output that is not a scaled copy of the input, relative to the output, in the tenth of
        the windows with sound that were turned down most (dB); -inf when nothing was turned down. */
    double UnscaledDb() const;
    /** How far those windows were turned down on average (dB, 0 or less). */
    double TurnedDownDb() const;
    /** How far the limiter moved the balance of the sound towards what lies above 300 Hz: the share of the
        output's energy there over the share of the input's (dB). Riding a low sound down lifts what is quiet
        beside it (a bed, a hiss) by as much. */
    double HighShareRiseDb() const;

private:
    float DetectPeak(int channel, float sample) noexcept;
    float NextGain(float required) noexcept;
    void EndWindow();
    /** The windows with sound turned down most: their indices, lowest gain first. */
    std::vector<size_t> MostTurnedDown() const;

    const int channels;
    const int window;  // look-ahead in samples: the ramp of the gain
    const int minWindow; // look-ahead and hold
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

    // The window under way: input energy, energy times gain, times gain squared; and the finished windows.
    struct Window
    {
        float gain;     // the least-squares gain of the window
        float unscaled; // the energy of what is not that gain times the input
        float output;   // the output's energy
    };
    // The energy above 300 Hz of the input and of the output, and of both in all.
    std::vector<juce::IIRFilter> highIn, highOut;
    double allIn = 0.0, allOut = 0.0, highInEnergy = 0.0, highOutEnergy = 0.0;
    const int measureLength;
    int measured = 0;
    double inEnergy = 0.0, inGain = 0.0, inGain2 = 0.0;
    std::vector<Window> windows;
};

} // namespace plexo
