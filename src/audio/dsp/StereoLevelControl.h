#pragma once
// A level with a mute, in place on one buffer, ramping every change with a 4 ms time constant.
//
// `level` and `mute` are set on the message thread; either sets the target (0 while muted, else the level,
// no threshold) and requests the ramp. `process(buffer)` runs:
//   Steady  buffer x= target (nothing at 1), no per-sample work;
//   Ramp    buffer x= g; once settled, Steady for a non-zero target, Silent for zero;
//   Silent  the buffer is silenced.

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/StagedProcess.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

class StereoLevelControl
{
public:
    enum Stage
    {
        Steady = 0,
        Ramp = 1,
        Silent = 2
    };

    explicit StereoLevelControl(Property<double>& sampleRate);

    void OnLevelChanged();
    void ProcessSteady(juce::AudioBuffer<float>& buffer);
    void ProcessRamp(juce::AudioBuffer<float>& buffer);
    void ProcessSilent(juce::AudioBuffer<float>& buffer);

    Property<float> level { 1.0f };
    Property<bool> mute { false };
    plexo::StagedProcess<juce::AudioBuffer<float>&> process { Steady };
    DezipperControl smoother;
    /** Audio thread: no change waits and no ramp runs, so a block leaves the control as it is. */
    bool IsAtRest() const noexcept { return process.IsHeld(Ramp); }

private:
    sigslot::scoped_connection levelConnection;
    sigslot::scoped_connection muteConnection;
};
