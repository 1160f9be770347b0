/*
 * Adds an input to a destination under a smoothed mute. A mute change requests the ramp, which
 * ends in plain adding or in doing nothing.
 */
#include "audio/dsp/SummingMuteControl.h"

#include "audio/dsp/BufferOps.h"
#include "audio/dsp/GainRamps.h"
#include "audio/dsp/MuteControl.h"

// The gain starts at 0 to match mute being true and the stage being Nothing; the first unmute
// therefore fades in from silence.
SummingMuteControl::SummingMuteControl(Property<double>& sampleRate) : smoother(sampleRate, 0.0f)
{
    smoother.SetSmoothingTime(MuteControl::muteSmoothingTime);
    process.Define<&SummingMuteControl::ProcessAdd>(AddStage, this);
    process.Define<&SummingMuteControl::ProcessRamp>(Ramp, this);
    process.Define<&SummingMuteControl::ProcessNothing>(Nothing, this);
    muteConnection = mute.Changed.connect([this] { OnMuteChanged(); });
}

void SummingMuteControl::OnMuteChanged()
{
    smoother.targetGain.Set(mute.Get() ? 0.0f : 1.0f);
    process.Request(Ramp);
}

void SummingMuteControl::ProcessAdd(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    plexo::buffer_ops::Add(in, out);
}

void SummingMuteControl::ProcessRamp(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out)
{
    plexo::ramps::Accumulate(smoother, in, out);
    // Checked after the block is mixed; the stage chosen here runs from the next block on.
    plexo::ramps::SettleInto(smoother, process, AddStage, Nothing);
}

void SummingMuteControl::ProcessNothing(const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&) {}
