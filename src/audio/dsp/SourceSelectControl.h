#pragma once
// Chooses which of two stereo inputs reaches the output, crossfading linearly on every change.
//
// `activeInput` is set on the message thread (0 the first input, any other value the second); its slot sets
// the target weight of the first input (1 or 0) and requests the crossfade. `process(first, second, out)`:
//   First      out = copy of first (nothing when first is out);
//   Crossfade  out = first x g + second x (1 - g); once settled, First for weight 1, Second for 0;
//   Second     out = copy of second (nothing when second is out).
// The smoothing time constant is time / 5: 0.02 gives 4 ms, 1e-4 gives 20 us.

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/StagedProcess.h"
#include "core/Property.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

class SourceSelectControl
{
public:
    enum ActiveInput : int32_t
    {
        FirstInput = 0,
        SecondInput = 1
    };

    enum Stage
    {
        First = 0,
        Crossfade = 1,
        Second = 2
    };

    SourceSelectControl(Property<double>& sampleRate, double time);

    void OnActiveInputChanged();
    void ProcessFirst(const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second,
                      juce::AudioBuffer<float>& out);
    void ProcessCrossfade(const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second,
                          juce::AudioBuffer<float>& out);
    void ProcessSecond(const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second,
                       juce::AudioBuffer<float>& out);

    Property<ActiveInput> activeInput { FirstInput };
    plexo::StagedProcess<const juce::AudioBuffer<float>&, const juce::AudioBuffer<float>&, juce::AudioBuffer<float>&>
        process { First };
    DezipperControl smoother;
    /** Audio thread: no change waits and no crossfade runs, so a block leaves the control as it is. */
    bool IsAtRest() const noexcept { return process.IsHeld(Crossfade); }

private:
    sigslot::scoped_connection activeInputConnection;
};
