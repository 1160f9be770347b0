#pragma once
// The current audio format, created once by the engine and handed by reference to the mixer, the effect
// chains, the pad engines and the audio callback. All 0 or empty until a device starts; a sample rate of 0
// means no device. The audio callback sets members 1 to 6 in order each time a device is about to start.

#include "audio/dsp/WarmUps.h"
#include "core/Property.h"

#include <juce_core/juce_core.h>

#include <memory>

struct AudioSettings
{
    Property<double> sampleRate { 0.0 };
    Property<unsigned long> numInputChannels { 0ul };
    Property<unsigned long> numOutputChannels { 0ul };
    Property<unsigned long> blockSize { 0ul };
    Property<unsigned long> inputLatency { 0ul };
    Property<unsigned long> outputLatency { 0ul };
    Property<juce::String> text;

    /** Where the effect chains' slow warm-ups run (the application's engine makes one, so that starting a
        device does not wait for them); without one they run while the chains are prepared. Set before
        any chain is made; it outlives them. */
    std::unique_ptr<plexo::WarmUps> warmUps;
};
