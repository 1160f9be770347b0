#pragma once
// The megaphone: the voice driven into a hard clipper and narrowed to a telephone-like band. One value, the
// intensity (0 to 1), sets the drive (1 + x), the clip level (+-0.5 down to +-0.15) and the band
// (200..5000 Hz at 0 up to 1450..2000 Hz at 1). Both channels are processed independently.
//
// The intensity is clamped to 0..1 where it enters (NaN counts as the default 0.7); a prepare rebuilds the
// band for the last intensity applied.

#include "audio/dsp/FxBase.h"
#include "audio/dsp/KadraEffectsParameters.h"
#include "core/PropertyReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class MegaphoneAudioProcessor : public FxBase
{
public:
    explicit MegaphoneAudioProcessor(DistortionInfo& info);
    ~MegaphoneAudioProcessor() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using FxBase::processBlock;

    void UpdateParameters() override;
    bool IsAtRest() const noexcept override;
    void ProcessActive(juce::AudioBuffer<float>& buffer) override;
    void ProcessFading(juce::AudioBuffer<float>& buffer) override;
    void ProcessBypassed(juce::AudioBuffer<float>& buffer) override;

    float GetDrive() const noexcept { return drive; }
    /** The clipper's upper limit; the lower one is its negative. */
    float GetClipLimit() const noexcept { return upperLimits[static_cast<size_t>(clipIndex)]; }
    double GetLowPassHz() const noexcept { return lowPassHz; }
    double GetHighPassHz() const noexcept { return highPassHz; }

private:
    /** One biquad in transposed direct form II with JUCE's coefficients and output snapping (the two
        channels' sections run side by side in Run). */
    struct Section
    {
        float c[5] {}; // b0, b1, b2, a1, a2 (a0 = 1)
        float v1 = 0.0f, v2 = 0.0f;
        void Set(const juce::IIRCoefficients& k) noexcept;
    };

    void ApplyIntensity(float x) noexcept;
    void SetBand(float x) noexcept;
    template <bool fading>
    void Run(juce::AudioBuffer<float>& buffer) noexcept;

    /** The parameter readers, in the order UpdateParameters takes them. */
    template <typename Self>
    static auto ReadersOf(Self& self) noexcept
    {
        return std::tie(self.onReader, self.intensityReader);
    }

    Property_Reader<bool> onReader;
    Property_Reader<float> intensityReader;
    std::array<Section, 2> lowPass {};
    std::array<Section, 2> highPass {};
    double sampleRate = 0.0;
    float drive = 3.0f;
    float lastIntensity = 0.0f;
    double lowPassHz = 5000.0, highPassHz = 200.0;
    static constexpr float outputGain = 2.0f;
    int clipIndex = 0;
    static constexpr std::array<float, 10> upperLimits { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0.3f, 0.2f, 0.15f };
};
