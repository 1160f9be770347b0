#pragma once
// Per-sample gain ramps of the gain controls. Each steps the smoother once per sample of the block
// (g = a * target + (1 - a) * g) and applies g; the destination's cleared flag is reset. Blocks are stereo
// (channels 0 and 1); a mono buffer uses its one channel; the samples covered are the destination's,
// bounded by the sources'.

#include "audio/dsp/DezipperControl.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace plexo::ramps {

using Buffer = juce::AudioBuffer<float>;

/** out = in * g (in and out may be the same buffer). */
void Scale(DezipperControlBase& smoother, const Buffer& in, Buffer& out) noexcept;
/** out += in * g. */
void Accumulate(DezipperControlBase& smoother, const Buffer& in, Buffer& out) noexcept;
/** out = first * g + second * (1 - g). */
void Crossfade(DezipperControlBase& smoother, const Buffer& first, const Buffer& second, Buffer& out) noexcept;

} // namespace plexo::ramps

namespace plexo::ramps {

/** After a ramp block: when the smoother has settled, switches the process to the steady stage of a non-zero
    target or the silent stage of a zero one, unless a newer request waits (it is taken next block).
    Returns true when it switched. */
template <typename Process>
bool SettleInto(const DezipperControlBase& smoother, Process& process, int steadyStage, int silentStage) noexcept
{
    if (!smoother.IsSettled() || process.HasPendingRequest())
        return false;
    process.Switch(smoother.GetTarget() != 0.0f ? steadyStage : silentStage);
    return true;
}

} // namespace plexo::ramps
