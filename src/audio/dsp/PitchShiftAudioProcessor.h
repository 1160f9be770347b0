#pragma once
// Shifts the voice by up to an octave either way without changing its duration. Mono: channel 0 is shifted
// and written to both channels; channel 1 is ignored. Reports the engine's 2048 samples of latency.
//
// The record's `semitones` (clamped to -12..+12, NaN counts as the default 7) is applied to the engine off
// the audio thread, by the record's own slot, since SoundTouch allocates on a pitch change. prepareToPlay
// warms the engine for the block size. Entering Bypassed re-primes the engine, so an enable starts clean.

#include "audio/dsp/FxBase.h"
#include "audio/dsp/KadraEffectsParameters.h"
#include "audio/dsp/PitchShiftEngine.h"
#include "core/PropertyReader.h"

class PitchShiftAudioProcessor : public FxBase
{
public:
    /** With `warmUps`, the engine's warm-up runs there (PitchShiftEngine::WarmFor). */
    explicit PitchShiftAudioProcessor(PitchShiftInfo& info, plexo::WarmUps* warmUps = nullptr);
    ~PitchShiftAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using FxBase::processBlock;

    void UpdateParameters() override;
    bool IsAtRest() const noexcept override;
    void SetBypassMode(BypassMode mode) override;
    void ProcessActive(juce::AudioBuffer<float>& buffer) override;
    void ProcessFading(juce::AudioBuffer<float>& buffer) override;
    void ProcessBypassed(juce::AudioBuffer<float>& buffer) override;

private:
    template <bool fading>
    void Run(juce::AudioBuffer<float>& buffer) noexcept;

    juce::AudioBuffer<float> work;
    PitchShiftEngine engine;
    bool reprime = false;
    int warmedBlockSize = 0;
    /** The parameter readers, in the order UpdateParameters takes them. */
    template <typename Self>
    static auto ReadersOf(Self& self) noexcept
    {
        return std::tie(self.onReader, self.semitonesReader);
    }

    Property_Reader<bool> onReader;
    Property_Reader<float> semitonesReader;
    sigslot::scoped_connection semitonesSlot;
};
