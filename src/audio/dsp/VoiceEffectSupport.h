#pragma once
// Small pieces the voice-effect processors share: reader-to-parameter wiring, the per-sample bypass fade,
// the send filters' coefficients and splitting a block into chunks that fit the prepared work buffers.

#include "audio/dsp/EqBase.h"
#include "audio/dsp/FxBase.h"
#include "core/PropertyReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace plexo {

/** The "Bypass" value of an effect's on/off field: 0 when on, 1 when off. */
inline float BypassValueFor(bool on) noexcept { return on ? 0.0f : 1.0f; }

/** Sets parameter `index` of the processor (audio thread; the index exists by construction). */
inline void SetParameter(juce::AudioProcessor& processor, int index, float value)
{
    processor.getParameters().getUnchecked(index)->setValue(value);
}

/** Connects a reader so that each value it takes over reaches parameter `index` as toNormalised(value).
    The connection lives as long as the reader. */
template <typename T, typename F>
void FeedParameter(Property_Reader<T>& reader, juce::AudioProcessor& processor, int index, F toNormalised)
{
    reader.Changed.connect([&processor, index, toNormalised](T v) { SetParameter(processor, index, toNormalised(v)); });
}

/** Connects an on/off reader to the processor's "Bypass" parameter. */
inline void FeedBypass(Property_Reader<bool>& reader, juce::AudioProcessor& processor)
{
    FeedParameter(reader, processor, 0, [](bool on) { return BypassValueFor(on); });
}

/** The bypass fade stepped sample by sample inside a processor's loop. Store() hands the gain back. */
class FadeSteps
{
public:
    explicit FadeSteps(DezipperControlBase& control) noexcept
        : control(control), k(control.GetCoefficients()), target(control.GetTarget()), g(control.currentGain)
    {
    }
    /** The fade gain for the next sample: 1 bypassed, 0 active. */
    float Next() noexcept
    {
        g = k.alpha * target + k.oneMinusAlpha * g;
        return g;
    }
    /** True when a step no longer moves the gain: then every later step gives the same gain, so a block can
        take one gain for all its samples. */
    bool Holds() const noexcept { return k.alpha * target + k.oneMinusAlpha * g == g; }
    void Store() noexcept { control.currentGain = g; }

private:
    DezipperControlBase& control;
    DezipperControlBase::Coefficients k;
    float target;
    float g;
};

/** Coefficients of the send and echo filters (2 pi and sqrt 2 as the floats 6.2831855 and 1.4142). The corner
    is kept below 0.49 fs so that a low device rate cannot turn the section unstable. */
inline BiquadCoefficients::Values CutFilterCoefficients(bool highPass, float hz, float fs) noexcept
{
    const float f = std::min(hz, 0.49f * fs);
    const float w = 6.2831855f * f / fs;
    const float cs = std::cos(w);
    const float al = std::sin(w) / 1.4142f;
    const float norm = 1.0f + al;
    BiquadCoefficients::Values k {};
    const float b0 = highPass ? (1.0f + cs) / 2.0f / norm : (1.0f - cs) / 2.0f / norm;
    k[BiquadCoefficients::B0] = b0;
    k[BiquadCoefficients::B2] = b0;
    k[BiquadCoefficients::B1] = highPass ? -(1.0f + cs) / norm : (1.0f - cs) / norm;
    k[BiquadCoefficients::A1] = -2.0f * cs / norm;
    k[BiquadCoefficients::A2] = (1.0f - al) / norm;
    return k;
}

/** True when every one of the n samples is zero. */
inline bool IsSilent(const float* x, int n) noexcept
{
    // Whole groups of eight first, so the compiler can test them side by side.
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        bool any = false;
        for (int j = 0; j < 8; ++j)
            any |= x[i + j] != 0.0f;
        if (any)
            return false;
    }
    for (; i < n; ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

/** Gives a work buffer the shape asked for (reallocating only when it differs) and clears it unless it is
    known to hold zeros. Off the audio thread: from prepareToPlay. */
inline void ShapeCleared(juce::AudioBuffer<float>& b, int channels, int samples)
{
    if (b.getNumChannels() != channels || b.getNumSamples() != samples)
        b.setSize(channels, samples);
    if (!b.hasBeenCleared())
        b.clear();
}

/** Runs fn on consecutive pieces of at most maxSamples of the buffer (views on its data; nothing is
    allocated). A buffer that fits is passed through as it is. */
template <typename F>
void ForEachChunk(juce::AudioBuffer<float>& buffer, int maxSamples, F&& fn)
{
    const int n = buffer.getNumSamples();
    if (n <= maxSamples || maxSamples <= 0)
    {
        fn(buffer);
        return;
    }
    for (int start = 0; start < n; start += maxSamples)
    {
        juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                      std::min(maxSamples, n - start));
        fn(view);
    }
}

} // namespace plexo
