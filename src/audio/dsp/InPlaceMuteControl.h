#pragma once
// A mute that works in place on one buffer, with a 4 ms ramp, and reports where it stands in `state`.
//
// `mute` is set on the message thread. Its slot sets the target and the state: a mute from an unmuted
// target gives Muting (0), an unmute from a muted target Unmuting (2) (a mute from a muted target gives
// Muted, an unmute from an unmuted one Unmuted). OnStateChanged installs the stage of a state: Muting and
// Unmuting the ramp, Muted silence, Unmuted pass; the ramp settles into Unmuted or Muted on the audio
// thread. `state` is an atomic: it changes on both threads and only this control follows it.
//   Pass    the buffer is left as it is;
//   Ramp    buffer x= g; once settled, state Unmuted (pass) for target 1, Muted (silence) for 0;
//   Silent  the buffer is silenced.

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/MuteControl.h"
#include "audio/dsp/StagedProcess.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class InPlaceMuteControl
{
public:
    explicit InPlaceMuteControl(Property<double>& sampleRate);

    void OnMuteChanged();
    /** Installs the stage of a state (requested when called off the audio thread); values above 3 change nothing. */
    void OnStateChanged(MuteControl::State newState);
    void ProcessPass(juce::AudioBuffer<float>& buffer);
    void ProcessRamp(juce::AudioBuffer<float>& buffer);
    void ProcessSilent(juce::AudioBuffer<float>& buffer);

    MuteControl::State GetState() const noexcept { return state.load(std::memory_order_acquire); }

    Property<bool> mute { false };
    std::atomic<MuteControl::State> state { MuteControl::Unmuted };
    plexo::StagedProcess<juce::AudioBuffer<float>&> process { MuteControl::Pass };
    DezipperControl smoother;
    /** Audio thread: no change waits and no ramp runs, so a block leaves the control as it is. */
    bool IsAtRest() const noexcept { return process.IsHeld(MuteControl::Ramp); }

private:
    sigslot::scoped_connection muteConnection;
};
