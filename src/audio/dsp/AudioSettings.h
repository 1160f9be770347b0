#pragma once
// The current audio format, created once by the engine and handed by reference to the mixer, the effect
// chains, the pad engines and the audio callback. All 0 or empty until a device starts; a sample rate of 0
// means no device. The audio callback sets members 1 to 6 in order each time a device is about to start.
// A change of the format, with everything its listeners rebuild for it, runs with the render gate shut: the
// mixer renders only on what was prepared for one whole format.

#include "audio/dsp/WarmUps.h"
#include "core/Property.h"
#include "core/RenderGate.h"

#include <juce_core/juce_core.h>

#include <memory>

/** A property of the audio format: it stores and announces a value with the gate shut, so the listeners that
    resize or re-prepare for it never do so under a render. Set it through this type (as its owner does):
    the base class's Set does not shut the gate. */
template <typename T>
class FormatProperty : public Property<T>
{
public:
    FormatProperty(plexo::RenderGate& g, const T& initial) : Property<T>(initial), gate(g) {}

    void Set(const T& newValue)
    {
        const plexo::RenderGate::Shut shut(gate);
        Property<T>::Set(newValue);
    }
    void ForceSet(const T& newValue)
    {
        const plexo::RenderGate::Shut shut(gate);
        Property<T>::ForceSet(newValue);
    }
    void Notify()
    {
        const plexo::RenderGate::Shut shut(gate);
        Property<T>::Notify();
    }

private:
    plexo::RenderGate& gate;
};

struct AudioSettings
{
    /** The mixer passes it once per block; whoever rebuilds what blocks read shuts it meanwhile. */
    plexo::RenderGate renderGate;

    FormatProperty<double> sampleRate { renderGate, 0.0 };
    FormatProperty<unsigned long> numInputChannels { renderGate, 0ul };
    FormatProperty<unsigned long> numOutputChannels { renderGate, 0ul };
    FormatProperty<unsigned long> blockSize { renderGate, 0ul };
    FormatProperty<unsigned long> inputLatency { renderGate, 0ul };
    FormatProperty<unsigned long> outputLatency { renderGate, 0ul };
    Property<juce::String> text;

    /** Where the effect chains' slow warm-ups run (the application's engine makes one, so that starting a
        device does not wait for them); without one they run while the chains are prepared. Set before
        any chain is made; it outlives them. */
    std::unique_ptr<plexo::WarmUps> warmUps;
};
