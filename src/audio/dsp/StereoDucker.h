#pragma once
// The mixer's ducker: reads a stereo key (the host's channel), leaves it untouched, and writes an inverted
// gain into gainBuffer (loud key, low gain, down to the floor). Every other channel strip multiplies its
// signal by gainBuffer after the ducker has run.
//
// The ducker does not follow its record: its owner sets parameters 1 to 6 directly (SetParameter) and
// drives `bypassed`. While it is bypassed, once the fade has ended, gainBuffer holds 1.0 throughout.

#include "audio/dsp/GateStereoDspProcess.h"

class StereoDucker : public GateStereoDspProcess
{
public:
    explicit StereoDucker(NoiseGateInfo& info) : GateStereoDspProcess(info) {}

    void processBlock(juce::AudioBuffer<float>& key, juce::MidiBuffer& midi) override;
    using GateStereoDspProcess::processBlock;
    void SetBlockSize(uint32_t blockSize) override;
    void SetBypassMode(BypassMode mode) override;
    void ProcessActive(juce::AudioBuffer<float>& key) override;
    void ProcessFading(juce::AudioBuffer<float>& key) override;
    void ProcessBypassed(juce::AudioBuffer<float>& key) override;
    /** Bypassed with nothing waiting. The ducker never takes its record's readers (its owner sets the
        parameters), so they do not count. */
    bool IsAtRest() const noexcept override { return FxBase::IsAtRest(); }
};
