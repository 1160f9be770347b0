/*
 * Turns the key into gains for other strips, one routine per bypass stage, and never writes to the
 * key itself.
 */
#include "audio/dsp/StereoDucker.h"

#include <algorithm>

void StereoDucker::processBlock(juce::AudioBuffer<float>& key, juce::MidiBuffer&) { RunBlock(key); }

void StereoDucker::SetBlockSize(uint32_t blockSize) { gainBuffer.assign(blockSize, 1.0f); }

void StereoDucker::SetBypassMode(BypassMode mode)
{
    GateStereoDspProcess::SetBypassMode(mode);
    // No detection runs while bypassed, so without this fill the last ducked gains would stay and
    // keep the other strips turned down.
    if (mode == Bypassed)
        std::fill(gainBuffer.begin(), gainBuffer.end(), 1.0f);
}

void StereoDucker::ProcessActive(juce::AudioBuffer<float>& key) { Detect(key, true); }

void StereoDucker::ProcessFading(juce::AudioBuffer<float>& key)
{
    Detect(key, true);
    AdvanceFade(key.getNumSamples());
}

void StereoDucker::ProcessBypassed(juce::AudioBuffer<float>&) {}
