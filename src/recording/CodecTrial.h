#pragma once
// What an MP3 codec will do to an item, found before the item is written: a few excerpts of it, taken as
// the measuring pass reads them, are brought to the gain (and through the limiter) the write pass will use,
// encoded into memory by the export's own encoder and decoded again. The loudness and true peak of what comes
// back, beside those of what went in, tell how far the codec moves the loudness and how far it lifts the
// peaks, so that the first write can aim for them.
//
// Every excerpt fades in and out over a few milliseconds, so that its cut edges are no steps for the codec to ring
// on (a peak the item itself never has).
//
// One thread uses a trial; a step does a bounded amount of work.

#include "recording/TruePeakLimiter.h"
#include "recording/TruePeakMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace plexo {

class CodecTrial
{
public:
    /** The seconds of an item a trial takes at most, in this many excerpts spread over it. */
    static constexpr double budgetSeconds = 8.0;
    static constexpr int maxExcerpts = 4;
    /** How long each excerpt fades in and out. */
    static constexpr double fadeSeconds = 0.005;
    /** Samples a step works through at most. */
    static constexpr int stepSamples = 16384;

    /** A trial for an item of `length` samples and `channels` channels, written by `format` at the rate and
        quality option. */
    CodecTrial(juce::AudioFormat& format, double sampleRate, int channels, int qualityOption, std::uint64_t length);
    ~CodecTrial();
    CodecTrial(const CodecTrial&) = delete;
    CodecTrial& operator=(const CodecTrial&) = delete;

    /** Keeps what of the excerpts lies in the first n samples of a block that starts at `position`. */
    void Capture(const juce::AudioBuffer<float>& block, int n, std::uint64_t position);

    /** Starts a run over the excerpts: the gain in dB, the limiter's ceiling (dBTP) when there is a limiter,
        and the filters that stand for what the encoder drops (the measuring passes run them too), when any. */
    void Begin(double gainDb, bool limited, double limiterCeilingDb, const juce::IIRFilter* codecFilters = nullptr,
               int numCodecFilters = 0);
    /** The work of a run, in the units Step() reports: each excerpt's samples encoded, then decoded. */
    std::uint64_t Work() const noexcept { return 2 * excerptSamples; }
    /** One step of the run (a bounded block encoded or decoded); adds the work it did to `worked`. True when
        the run is over (or there is nothing to run). */
    bool Step(std::uint64_t& worked);

    /** After a run: the codec's shift of the loudness (decoded minus encoded, in LU), or NaN when the
        excerpts hold too little sound to measure. */
    double LoudnessShift() const noexcept { return shift; }
    /** After a run: the true peak of the decoded excerpts and of what was encoded, in dBTP. */
    double DecodedPeak() const noexcept { return decodedPeak; }
    double EncodedPeak() const noexcept { return encodedPeak; }
    int Runs() const noexcept { return runs; }

private:
    struct MeterDeleter
    {
        void operator()(ebur128_state* m) const noexcept { ebur128_destroy(&m); }
    };
    using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;
    Meter NewMeter() const;
    void Feed(ebur128_state* meter, const juce::AudioBuffer<float>& block, int n);
    /** Completes the encoded excerpt and opens it for decoding. */
    void EndEncoding();
    /** Decodes a block of the encoded excerpt; the next excerpt follows once it is all read. */
    void DecodeStep(std::uint64_t& worked);
    void Finish();

    juce::AudioFormat& format;
    const double rate;
    const int channels;
    const int quality;
    std::vector<juce::AudioBuffer<float>> excerpts;
    std::vector<std::uint64_t> starts;
    std::uint64_t excerptSamples = 0;
    int fade = 1; // samples of each excerpt's fade in and out

    // The run under way.
    float factor = 1.0f;
    bool limit = false;
    double ceiling = 0.0;
    std::vector<juce::IIRCoefficients> filters;
    std::vector<juce::IIRFilter> runFilters;
    std::unique_ptr<TruePeakLimiter> limiter;
    int skip = 0;
    int index = 0, offset = 0;
    bool running = false;
    juce::MemoryBlock encoded;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<juce::AudioFormatReader> decoder; // the excerpt encoded, read back; null while encoding
    juce::int64 decoded = 0;
    juce::AudioBuffer<float> work;
    std::vector<float> interleaved;
    Meter before, after;
    std::unique_ptr<TruePeakMeter> beforePeaks, afterPeaks;

    double shift = 0.0, decodedPeak = 0.0, encodedPeak = 0.0;
    int runs = 0;
};

} // namespace plexo
