#pragma once
// The base of every effect processor: a plain stereo juce::AudioProcessor with a smooth bypass.
//
// Building a processor on it:
//   1. Derive from FxBase (or EqBase, GateStereoDspProcess...). The constructor takes the display name and
//      creates parameter 0, "Bypass" (an FxParameter whose value > 0.5 sets `bypassed`), which
//      getBypassParameter() returns. A new processor is bypassed (mode Bypassed) until it or its owner clears
//      `bypassed`.
//   2. Add the processor's own FxParameter objects after it with addParameter, each with an onChange that
//      applies the value (for example recomputing coefficients).
//   3. For each field of the processor's parameter record build a Property_Reader and connect a slot to its
//      Changed that calls setValue on the matching parameter; override UpdateParameters() to call Update()
//      on every reader in member order. The owner's record changes then reach the parameters on the audio
//      thread at the start of each block.
//   4. Override processBlock: UpdateParameters(), then processFn(buffer), and the three routines of
//      Bypassable (ProcessActive, ProcessFading with AdvanceFade, ProcessBypassed).
//   5. Override SetSampleRate (do your own work, then call FxBase::SetSampleRate) and SetBlockSize when
//      the processor keeps block-sized work buffers; both run from prepareToPlay, before processing.
//
// The meter hooks are called by the chain around processBlock; they default to functions that do nothing.

#include "audio/dsp/Bypassable.h"
#include "audio/dsp/FxParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>

class FxBase : public juce::AudioProcessor, public Bypassable
{
public:
    explicit FxBase(const juce::String& name);
    ~FxBase() override;

    // Framework operations.
    /** Does nothing here; processors work through processBlock and processFn. */
    virtual void Process(juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output);
    /** Sets the fade's sample rate and recomputes its pair; a rate of 0 (or less) changes nothing. */
    virtual void SetSampleRate(double sampleRate);
    /** The largest block size; does nothing here. */
    virtual void SetBlockSize(uint32_t blockSize);
    /** Takes the pending values of the processor's readers; does nothing here. */
    virtual void UpdateParameters();
    /** On the processing thread: with silence in, a block would change nothing, neither the processor nor the
        silence: it is bypassed with no fade under way and no bypass change or parameter value waiting.
        Processors that still work in their bypassed routine (flushes, reprimes) or that read parameters add
        their own conditions. */
    virtual bool IsAtRest() const noexcept;

    // juce::AudioProcessor.
    const juce::String getName() const override { return name; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    std::function<void()> meterInputFn = [] {};
    std::function<void()> meterOutputFn = [] {};
    std::function<void()> meterGainReductionFn = [] {};
    const juce::String name;
};
