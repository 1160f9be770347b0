/*
 * Applies a smoothed gain to audio by scaling, adding or crossfading, with one smoother step per
 * sample. Scale hands the samples to the smoother's own block routines, while Accumulate and
 * Crossfade loop through Step. The smoother's currentGain is the state that links blocks: Step
 * starts from the gain where the last block stopped and stores it back, so a ramp spans blocks
 * without a jump.
 */
#include "audio/dsp/GainRamps.h"

#include <algorithm>

namespace plexo::ramps {

namespace {

int Channels(const Buffer& b) noexcept { return std::min(2, b.getNumChannels()); }

/** Runs f(channel, sample, g) over the block, stepping the smoother once per sample. */
template <typename PerSample>
void Step(DezipperControlBase& smoother, int numSamples, PerSample&& f) noexcept
{
    const float target = smoother.GetTarget();
    const auto k = smoother.GetCoefficients();
    float g = smoother.currentGain;
    for (int i = 0; i < numSamples; ++i)
    {
        // The gain moves before it is used: with alpha 0.25, target 1 and g 0, the first two
        // samples get 0.25 and 0.4375.
        g = k.alpha * target + k.oneMinusAlpha * g;
        f(i, g);
    }
    smoother.currentGain = g;
}

} // namespace

void Scale(DezipperControlBase& smoother, const Buffer& in, Buffer& out) noexcept
{
    const int n = std::max(0, std::min(in.getNumSamples(), out.getNumSamples()));
    const int channels = std::min(Channels(in), Channels(out));
    float* const* o = out.getArrayOfWritePointers();
    // Without a common channel there is nothing to write, but the smoother still gets the n
    // samples, so the ramp keeps time with the audio.
    if (channels == 2)
        smoother.ProcessStereo(in.getReadPointer(0), in.getReadPointer(1), o[0], o[1], static_cast<uint32_t>(n));
    else if (channels == 1)
        smoother.ProcessMono(in.getReadPointer(0), o[0], static_cast<uint32_t>(n));
    else
        smoother.Advance(static_cast<uint32_t>(n));
}

void Accumulate(DezipperControlBase& smoother, const Buffer& in, Buffer& out) noexcept
{
    const int n = std::max(0, std::min(in.getNumSamples(), out.getNumSamples()));
    const int channels = std::min(Channels(in), Channels(out));
    const float* const* s = in.getArrayOfReadPointers();
    float* const* o = out.getArrayOfWritePointers();
    if (channels == 2)
        Step(smoother, n, [&](int i, float g) {
            o[0][i] += s[0][i] * g;
            o[1][i] += s[1][i] * g;
        });
    else if (channels == 1)
        Step(smoother, n, [&](int i, float g) { o[0][i] += s[0][i] * g; });
    else
        smoother.Advance(static_cast<uint32_t>(n));
}

void Crossfade(DezipperControlBase& smoother, const Buffer& first, const Buffer& second, Buffer& out) noexcept
{
    const int n = std::max(0, std::min({ first.getNumSamples(), second.getNumSamples(), out.getNumSamples() }));
    const int channels = std::min({ Channels(first), Channels(second), Channels(out) });
    const float* const* a = first.getArrayOfReadPointers();
    const float* const* b = second.getArrayOfReadPointers();
    float* const* o = out.getArrayOfWritePointers();
    // Both inputs are read before the write at the same index, so out may be one of them. At g
    // 0.25 a sample is a quarter of first and three quarters of second.
    Step(smoother, n, [&](int i, float g) {
        for (int c = 0; c < channels; ++c)
            o[c][i] = a[c][i] * g + b[c][i] * (1.0f - g);
    });
}

} // namespace plexo::ramps
