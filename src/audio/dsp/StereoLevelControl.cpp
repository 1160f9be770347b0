/*
 * Applies a level and a mute through one smoothed gain. Either property leads to OnLevelChanged,
 * which requests a ramp; the audio thread then settles into a constant gain or silence.
 */
#include "audio/dsp/StereoLevelControl.h"

#include "audio/dsp/BufferOps.h"
#include "audio/dsp/GainRamps.h"
#include "audio/dsp/MuteControl.h"

StereoLevelControl::StereoLevelControl(Property<double>& sampleRate) : smoother(sampleRate, 1.0f)
{
    smoother.SetSmoothingTime(MuteControl::muteSmoothingTime);
    process.Define<&StereoLevelControl::ProcessSteady>(Steady, this);
    process.Define<&StereoLevelControl::ProcessRamp>(Ramp, this);
    process.Define<&StereoLevelControl::ProcessSilent>(Silent, this);
    levelConnection = level.Changed.connect([this] { OnLevelChanged(); });
    muteConnection = mute.Changed.connect([this] { OnLevelChanged(); });
}

void StereoLevelControl::OnLevelChanged()
{
    // Mute wins over level: a change from 0.5 to 0.8 while muted keeps the target at 0, and
    // unmuting then ramps to 0.8. The target is set before the request, so the ramp starts towards
    // the new value.
    smoother.targetGain.Set(mute.Get() ? 0.0f : level.Get());
    process.Request(Ramp);
}

void StereoLevelControl::ProcessSteady(juce::AudioBuffer<float>& buffer)
{
    plexo::buffer_ops::ApplyGain(buffer, smoother.GetTarget());
}

void StereoLevelControl::ProcessRamp(juce::AudioBuffer<float>& buffer)
{
    plexo::ramps::Scale(smoother, buffer, buffer);
    plexo::ramps::SettleInto(smoother, process, Steady, Silent);
}

void StereoLevelControl::ProcessSilent(juce::AudioBuffer<float>& buffer) { plexo::buffer_ops::Silence(buffer); }
