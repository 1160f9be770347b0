#pragma once
// A look-ahead peak limiter for multichannel blocks, working in decibels.
//
// It measures how far the loudest channel exceeds the threshold (-1 dBFS, shifted down by the input level),
// smooths that excess into a gain reduction with a fast attack and a program-dependent release, and applies
// the reduction to the input delayed by 32 samples, so the reduction is in place before a peak arrives.
// The output is the input 32 samples late, scaled by the output level and reduced; the first 32 samples
// after SetNumChannels come from the zeroed delay lines.
//
// Driven by three properties: `params` (calls SetParams), `sampleRate` (SetSampleRate) and `numChannels`
// (SetNumChannels). One thread at a time uses a limiter; it takes no lock and allocates only in
// SetNumChannels.

#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Limiter
{
public:
    /** Four values normalised to 0..1. */
    struct Params
    {
        float inputLevel = 0.5f;  // 24 v - 12 dB, added to the measured level
        float outputLevel = 1.0f; // 20 v - 20 dB, applied as gain
        float attack = 0.0f;      // 10^(2 v) x 0.1 ms
        float release = 0.0f;     // 10^(1.60206 v) x 50 ms

        bool operator==(const Params& o) const noexcept
        {
            return inputLevel == o.inputLevel && outputLevel == o.outputLevel && attack == o.attack && release == o.release;
        }
        bool operator!=(const Params& o) const noexcept { return !(*this == o); }
    };

    static constexpr int delaySamples = 32;
    static constexpr int lineLength = 64;

    /** Builds with release mode 1 and the default parameters applied; no rate and no channels yet. */
    Limiter();
    ~Limiter();
    Limiter(const Limiter&) = delete;
    Limiter& operator=(const Limiter&) = delete;

    /** Applies the parameters: attack and release become coefficients, the levels decibels and gains. */
    void SetParams(Params p);
    /** The rate for attack (attack recomputed now) and for release (used at the next SetParams). A rate of
        0 or less means none yet and changes nothing. */
    void SetSampleRate(double rate);
    /** Replaces the delay lines by n zeroed ones. The write index is kept. */
    void SetNumChannels(uint64_t n);
    /** 0: A = 6/m, B = 24/m; 1: A = 0.5, B = 7/m; 2: A = 1 - 10^(-2/m), B = 0.01 (m the release in samples).
        Takes effect at the next SetParams. */
    void SetReleaseMode(int mode) noexcept { releaseMode = mode; }

    /** Limits a block in place. Channels beyond the delay lines have no line and are cleared. */
    void Process(float* const* channels, size_t numChannels, int numSamples) noexcept;
    void Process(juce::AudioBuffer<float>& block) noexcept;

    float GetAttackCoefficient() const noexcept { return attackCoefficient; }
    float GetReleaseB() const noexcept { return releaseB; }
    float GetInputLevelDb() const noexcept { return inputLevelDb; }
    float GetOutputLevelDb() const noexcept { return outputLevelDb; }
    size_t NumLines() const noexcept { return delayLines.size(); }

    Property<Params> params;
    Property<double> sampleRate { 0.0 };
    Property<uint64_t> numChannels { 0 };

private:
    void ComputeAttack() noexcept;
    void ComputeRelease() noexcept;

    float inputLevelValue = 0.5f, inputLevelOffset = -12.0f, inputLevelScale = 24.0f, inputLevelDb = 0.0f,
          inputLevelGain = 1.0f;
    float attackRate = 48000.0f;
    float attackCoefficient = 1.0f;
    float attackValue = 0.0f;
    int releaseMode = 1;
    float releaseRate = 48000.0f;
    float releaseValue = 0.0f;
    float releaseA = 0.5f, releaseB = 0.0f;
    float outputLevelValue = 1.0f, outputLevelOffset = -20.0f, outputLevelScale = 20.0f, outputLevelDb = 0.0f,
          outputLevelGain = 1.0f;
    float reduction = 0.0f;
    float averageExcess = 0.0f;
    float releaseTarget = 0.0f;
    uint8_t writeIndex = 0;
    std::vector<std::unique_ptr<std::array<float, lineLength>>> delayLines;

    sigslot::scoped_connection paramsConnection, rateConnection, channelsConnection;
};
