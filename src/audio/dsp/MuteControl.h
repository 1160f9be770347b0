#pragma once
// A mute that ramps (4 ms time constant) instead of clicking; out = in, or silence.
//
// `mute` is set on the message thread; its slot sets the target (0 muted, 1 unmuted) and requests the ramp,
// which the audio thread takes at its next block. `process(in, out)` runs:
//   Pass    out = copy of in;
//   Ramp    out = in x g; once settled, Pass for target 1, Silent for 0;
//   Silent  out is silenced.

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/StagedProcess.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

class MuteControl
{
public:
    /** Where a mute stands. */
    enum State : int32_t
    {
        Muting = 0,   // ramp toward 0 under way
        Muted = 1,
        Unmuting = 2, // ramp toward 1 under way
        Unmuted = 3
    };

    enum Stage
    {
        Pass = 0,
        Ramp = 1,
        Silent = 2
    };

    explicit MuteControl(Property<double>& sampleRate);

    void OnMuteChanged();
    void ProcessPass(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);
    void ProcessRamp(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);
    void ProcessSilent(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);

    Property<bool> mute { false };
    plexo::StagedProcess<const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&> process { Pass };
    DezipperControl smoother;
    /** Audio thread: no change waits and no ramp runs, so a block leaves the control as it is. */
    bool IsAtRest() const noexcept { return process.IsHeld(Ramp); }

    /** The smoothing time constant of the mutes and the stereo level. */
    static constexpr double muteSmoothingTime = 0.004;

private:
    sigslot::scoped_connection muteConnection;
};
