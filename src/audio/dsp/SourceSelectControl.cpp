/*
 * Feeds one of two inputs to the output and crossfades between them. A change of activeInput sets
 * the smoother's target and requests Crossfade; the audio thread runs that stage block by block
 * until the ramp settles, then goes over to a plain copy.
 */
#include "audio/dsp/SourceSelectControl.h"

#include "audio/dsp/BufferOps.h"
#include "audio/dsp/GainRamps.h"

using Buffer = juce::AudioBuffer<float>;

SourceSelectControl::SourceSelectControl(Property<double>& sampleRate, double time) : smoother(sampleRate, 1.0f)
{
    smoother.SetSmoothingTime(time / 5.0);
    process.Define<&SourceSelectControl::ProcessFirst>(First, this);
    process.Define<&SourceSelectControl::ProcessCrossfade>(Crossfade, this);
    process.Define<&SourceSelectControl::ProcessSecond>(Second, this);
    activeInputConnection = activeInput.Changed.connect([this] { OnActiveInputChanged(); });
}

void SourceSelectControl::OnActiveInputChanged()
{
    // The target goes before the request: a block that took the request first could find the ramp
    // settled on the old target and end the crossfade at once.
    smoother.targetGain.Set(activeInput.Get() == FirstInput ? 1.0f : 0.0f);
    process.Request(Crossfade);
}

void SourceSelectControl::ProcessFirst(const Buffer& first, const Buffer&, Buffer& out)
{
    plexo::buffer_ops::Copy(first, out);
}

void SourceSelectControl::ProcessCrossfade(const Buffer& first, const Buffer& second, Buffer& out)
{
    plexo::ramps::Crossfade(smoother, first, second, out);
    plexo::ramps::SettleInto(smoother, process, First, Second);
}

void SourceSelectControl::ProcessSecond(const Buffer&, const Buffer& second, Buffer& out)
{
    plexo::buffer_ops::Copy(second, out);
}
