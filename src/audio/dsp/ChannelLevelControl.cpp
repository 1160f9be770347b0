/*
 * Applies a channel's gain block by block; a level change reaches the audio thread as a new target
 * plus an atomic flag, and the stage is switched only in TakeRampPending and at the end of a ramp.
 */
#include "audio/dsp/ChannelLevelControl.h"

#include "audio/dsp/BufferOps.h"
#include "audio/dsp/GainRamps.h"

ChannelLevelControl::ChannelLevelControl(Property<double>& sampleRate, double time) : smoother(sampleRate, 1.0f)
{
    smoother.SetSmoothingTime(time / 5.0);
    process.Define<&ChannelLevelControl::ProcessSteady>(Steady, this);
    process.Define<&ChannelLevelControl::ProcessRamp>(Ramp, this);
    process.Define<&ChannelLevelControl::ProcessSilent>(Silent, this);
    levelConnection = level.Changed.connect([this] { OnLevelChanged(); });
}

void ChannelLevelControl::OnLevelChanged()
{
    const float l = level.Get();
    // A level of 0.0005 becomes a target of exactly 0, so its ramp ends in Silent, not Steady.
    smoother.targetGain.Set(l <= silentLevel ? 0.0f : l);
    // Raised after the target is set, so the thread that acquires the flag also sees what was
    // written before it.
    rampPending.store(true, std::memory_order_release);
    plexo::NoteStageChange();
}

bool ChannelLevelControl::TakeRampPending() noexcept
{
    // Reading and clearing in one step folds several changes between blocks into one ramp, and a
    // change landing just afterwards stays pending.
    if (!rampPending.exchange(false, std::memory_order_acq_rel))
        return false;
    process.Switch(Ramp);
    return true;
}

void ChannelLevelControl::ProcessSteady(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    plexo::buffer_ops::CopyWithGain(in, out, smoother.GetTarget());
}

void ChannelLevelControl::ProcessRamp(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    plexo::ramps::Scale(smoother, in, out);
    // A change that arrived during this block keeps the ramp going; it is taken at the next block.
    if (!rampPending.load(std::memory_order_acquire))
        plexo::ramps::SettleInto(smoother, process, Steady, Silent);
}

void ChannelLevelControl::ProcessSilent(const juce::AudioBuffer<float>&, juce::AudioBuffer<float>& out)
{
    plexo::buffer_ops::Silence(out);
}
