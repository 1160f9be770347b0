#pragma once
// The echo of the voice-effect chain: the dry signal plus a delayed, band-limited copy of the input that
// feeds back into itself. Echo time 50 ms to 1 s, feedback gain up to 0.9, echo level up to 1.
//
// The record's values are made safe where they enter: delay, mix and decay clamped to 0..1, the corners to
// 20..500 Hz and 1000..20000 Hz, NaN replaced by the default. When the echo is bypassed its tail fades out,
// then one second of line is cleared over the following blocks, so enabling it again replays nothing.

#include "audio/dsp/EqBase.h"
#include "audio/dsp/FxBase.h"
#include "audio/dsp/KadraEffectsParameters.h"
#include "core/PropertyReader.h"

class DelayAudioProcessor : public FxBase
{
public:
    explicit DelayAudioProcessor(EchoInfo& info);
    ~DelayAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using FxBase::processBlock;

    void UpdateParameters() override;
    bool IsAtRest() const noexcept override;
    void Refresh() override;
    void SetBypassMode(BypassMode mode) override;
    void ProcessActive(juce::AudioBuffer<float>& buffer) override;
    void ProcessFading(juce::AudioBuffer<float>& buffer) override;
    void ProcessBypassed(juce::AudioBuffer<float>& buffer) override;

    float GetDelaySamples() const noexcept { return delaySamples; }
    /** True when every sample of the delay line is 0. */
    bool IsLineSilent() const noexcept;

private:
    template <bool fading>
    void Run(juce::AudioBuffer<float>& buffer) noexcept;
    void RecomputeFilters() noexcept;
    bool AreFiltersAtRest() const noexcept;
    /** feed = low-pass(high-pass(input)) on both channels. */
    void FilterFeed(const float* left, const float* right, int n) noexcept;

    juce::AudioBuffer<float> line;
    juce::AudioBuffer<float> feed;
    int lineLength = 0;
    int writeIndex = 0;
    StereoEq lowCutSection;
    StereoEq highCutSection;
    float sampleRate = 0.0f;
    float delaySamples = 0.0f;
    float feedback = 0.0f;
    float wet = 0.0f;
    int flushCounter = 0;

    /** The parameter readers, in the order UpdateParameters takes them. */
    template <typename Self>
    static auto ReadersOf(Self& self) noexcept
    {
        return std::tie(self.onReader, self.lowCutReader, self.highCutReader, self.delayReader, self.mixReader,
                        self.decayReader);
    }

    Property_Reader<bool> onReader;
    Property_Reader<float> lowCutReader;
    Property_Reader<float> highCutReader;
    Property_Reader<float> delayReader;
    Property_Reader<float> mixReader;
    Property_Reader<float> decayReader;
};
