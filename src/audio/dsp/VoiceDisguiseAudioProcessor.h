#pragma once
// Makes a voice unrecognisable: lowered by seven semitones, with a repeat 100 ms behind it that feeds back
// on itself (direct 0.8, each repeat 0.2 of the last). Mono like the pitch shifter: channel 0 in, both out.
//
// Entering Bypassed re-primes the engine and clears the repeat line, so an enable never replays old speech.

#include "audio/dsp/FxBase.h"
#include "audio/dsp/KadraEffectsParameters.h"
#include "audio/dsp/PitchShiftEngine.h"
#include "core/PropertyReader.h"

class VoiceDisguiseAudioProcessor : public FxBase
{
public:
    static constexpr float disguisePitch = -7.0f;

    /** With `warmUps`, the engine's warm-up runs there (PitchShiftEngine::WarmFor). */
    explicit VoiceDisguiseAudioProcessor(VoiceDisguiseInfo& info, plexo::WarmUps* warmUps = nullptr);
    ~VoiceDisguiseAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using FxBase::processBlock;

    void UpdateParameters() override;
    bool IsAtRest() const noexcept override;
    void SetBypassMode(BypassMode mode) override;
    void ProcessActive(juce::AudioBuffer<float>& buffer) override;
    void ProcessFading(juce::AudioBuffer<float>& buffer) override;
    void ProcessBypassed(juce::AudioBuffer<float>& buffer) override;

    int GetRepeatDistance() const noexcept { return repeatDistance; }

private:
    template <bool fading>
    void Run(juce::AudioBuffer<float>& buffer) noexcept;

    /** The parameter readers, in the order UpdateParameters takes them. */
    template <typename Self>
    static auto ReadersOf(Self& self) noexcept
    {
        return std::tie(self.onReader);
    }

    Property_Reader<bool> onReader;
    juce::AudioBuffer<float> work;
    juce::AudioBuffer<float> line;
    int lineLength = 0;
    int repeatDistance = 0;
    int writeIndex = 0;
    PitchShiftEngine engine;
    bool reprime = false;
    int warmedBlockSize = 0;
};
