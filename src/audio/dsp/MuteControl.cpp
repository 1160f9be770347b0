/*
 * Runs one of three stage functions per block: a change of mute sets the smoother's target and
 * requests the ramp, and the settled ramp hands over to copying or silence.
 */
#include "audio/dsp/MuteControl.h"

#include "audio/dsp/BufferOps.h"
#include "audio/dsp/GainRamps.h"

MuteControl::MuteControl(Property<double>& sampleRate) : smoother(sampleRate, 1.0f)
{
    smoother.SetSmoothingTime(muteSmoothingTime);
    process.Define<&MuteControl::ProcessPass>(Pass, this);
    process.Define<&MuteControl::ProcessRamp>(Ramp, this);
    process.Define<&MuteControl::ProcessSilent>(Silent, this);
    muteConnection = mute.Changed.connect([this] { OnMuteChanged(); });
    process.Switch(mute.Get() ? Silent : Pass);
}

void MuteControl::OnMuteChanged()
{
    // The target is set before the ramp is requested, so the audio thread cannot start ramping
    // toward the old gain.
    smoother.targetGain.Set(mute.Get() ? 0.0f : 1.0f);
    process.Request(Ramp);
}

void MuteControl::ProcessPass(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    plexo::buffer_ops::Copy(in, out);
}

void MuteControl::ProcessRamp(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    plexo::ramps::Scale(smoother, in, out);
    plexo::ramps::SettleInto(smoother, process, Pass, Silent);
}

void MuteControl::ProcessSilent(const juce::AudioBuffer<float>&, juce::AudioBuffer<float>& out)
{
    plexo::buffer_ops::Silence(out);
}
