#pragma once
// The noise gate on a stereo buffer, in place (the voice chain puts it in front of the robot voice).
//
// processBlock: takes the record's pending values, sets the floor smoother's target to the floor gain
// (1 while bypassed, so the gate fades itself out), then runs the routine of the bypass mode: the gate loop
// (Active), the gate loop and the fade (Fading), nothing (Bypassed). Buffers longer than the prepared block
// size are gated in chunks of that size; a gate that was never prepared leaves the audio untouched. A mono
// buffer is gated on its one channel.

#include "audio/dsp/GateDspProcess.h"

class GateStereoDspProcess : public GateDspProcess
{
public:
    explicit GateStereoDspProcess(NoiseGateInfo& info) : GateDspProcess(info) {}

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using GateDspProcess::processBlock;
    void SetSampleRate(double sampleRate) override;
    void ProcessActive(juce::AudioBuffer<float>& buffer) override;
    void ProcessFading(juce::AudioBuffer<float>& buffer) override;
    void ProcessBypassed(juce::AudioBuffer<float>& buffer) override;

protected:
    /** The parameter-independent part of processBlock: refresh, floor target, routine. */
    void RunBlock(juce::AudioBuffer<float>& buffer);
    /** Runs the detector over the buffer chunk by chunk; applies the gains unless ducking. */
    void Detect(juce::AudioBuffer<float>& buffer, bool ducking) noexcept;
};
