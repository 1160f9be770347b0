#include "audio/dsp/MuteControl.h"

#include "audio/dsp/BufferOps.h"
#include "audio/dsp/GainRamps.h"

MuteControl::MuteControl(Property<double>& sampleRate) : smoother(sampleRate, 1.0f)
{
    smoother.smoothingTime = muteSmoothingTime;
    smoother.RecomputeCoefficients();
    process.Define(Pass, [this](const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) { ProcessPass(in, out); });
    process.Define(Ramp, [this](const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) { ProcessRamp(in, out); });
    process.Define(Silent, [this](const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) { ProcessSilent(in, out); });
    muteConnection = mute.Changed.connect([this] { OnMuteChanged(); });
    process.Switch(mute.Get() ? Silent : Pass);
}

void MuteControl::OnMuteChanged()
{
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
