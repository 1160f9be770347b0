#pragma once
// A mute on a summing point: adds its input into the destination, or not, with a 4 ms ramp between.
//
// `mute` (true at first) is set on the message thread; its slot sets the target and requests the ramp.
// `process(in, out)` runs:
//   Add      out += in (a copy into a cleared destination);
//   Ramp     out += in x g; once settled, Add for target 1, Nothing for 0;
//   Nothing  out is left untouched.

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/StagedProcess.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

class SummingMuteControl
{
public:
    enum Stage
    {
        AddStage = 0,
        Ramp = 1,
        Nothing = 2
    };

    explicit SummingMuteControl(Property<double>& sampleRate);

    void OnMuteChanged();
    void ProcessAdd(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);
    void ProcessRamp(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);
    void ProcessNothing(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);

    Property<bool> mute { true };
    plexo::StagedProcess<const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&> process { Nothing };
    DezipperControl smoother;
    /** Audio thread: no change waits and no ramp runs, so a block leaves the control as it is. */
    bool IsAtRest() const noexcept { return process.IsHeld(Ramp); }

private:
    sigslot::scoped_connection muteConnection;
};
