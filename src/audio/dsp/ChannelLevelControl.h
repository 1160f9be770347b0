#pragma once
// The level of a channel strip: a linear gain that ramps on every change.
//
// `level` is set on the message thread. Its slot sets the smoother's target (0 for a level <= 0.001) and
// raises `rampPending`; the owner calls TakeRampPending() at the start of each block on the audio thread,
// which installs the ramp. Then `process(in, out)` runs the stage in force:
//   Steady  out = in x target (a plain copy at 1), no per-sample work;
//   Ramp    out = in x g, g stepped per sample; once within 0.001 of the target it installs Steady for a
//           non-zero target, Silent for zero;
//   Silent  out is silenced.
// The smoothing time constant is time / 5 (0.02 / 5 = 4 ms for the strips).

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/StagedProcess.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class ChannelLevelControl
{
public:
    enum Stage
    {
        Steady = 0,
        Ramp = 1,
        Silent = 2
    };

    ChannelLevelControl(Property<double>& sampleRate, double time);

    void OnLevelChanged();
    void ProcessSteady(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);
    void ProcessRamp(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);
    void ProcessSilent(const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out);

    /** Audio thread, start of a block: installs the ramp when a level change is pending. */
    bool TakeRampPending() noexcept;
    /** Audio thread: no change waits and no ramp runs, so a block leaves the control as it is. */
    bool IsAtRest() const noexcept
    {
        return !rampPending.load(std::memory_order_acquire) && process.IsHeld(Ramp);
    }

    Property<float> level { 1.0f };
    plexo::StagedProcess<const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&> process { Steady };
    std::atomic<bool> rampPending { false };
    DezipperControl smoother;

    static constexpr float silentLevel = 0.001f;

private:
    sigslot::scoped_connection levelConnection;
};
