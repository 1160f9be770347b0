#pragma once
// The robot voice: a 20-band channel vocoder. The voice (the mean of both channels) is split into 20 bands
// (185 Hz to 7.46 kHz, each two cascaded state-variable band-passes tuned 2 % either side of the centre)
// whose envelopes shape the same bands of a built-in buzz waveform; the mono result goes to both channels.
// `mix` picks one of three carrier pitches (0, 1/3, 2/3 -> table steps 4, 2, 1); other values keep it.
//
// Vocoder holds the state and the coefficients; VocoderStereo does the processing.

#include "audio/dsp/FxBase.h"
#include "audio/dsp/KadraEffectsParameters.h"
#include "core/PropertyReader.h"

#include <array>

class Vocoder : public FxBase
{
public:
    static constexpr int numBands = 20;
    static constexpr int carrierLength = 608;

    explicit Vocoder(RobotInfo& info);
    ~Vocoder() override;

    void SetSampleRate(double sampleRate) override;
    void UpdateParameters() override;
    bool IsAtRest() const noexcept override;

    int GetCarrierStep() const noexcept { return carrierStep; }
    /** The centre of band i in Hz. */
    static float BandCentre(int band) noexcept;
    /** One cycle of the carrier's buzz waveform. */
    static const std::array<float, carrierLength>& CarrierTable() noexcept;

protected:
    /** A bank of 20 band filters, one array per quantity so the band loop vectorises. */
    struct Bank
    {
        std::array<float, numBands> low1 {}, band1 {}, low2 {}, band2 {}, k1 {}, k2 {}, damping {};
    };

    Bank synthesis;
    Bank analysis;
    std::array<float, numBands> envelopes {};
    float envelopeNew = 0.00361400913f;
    float envelopeOld = 0.996385992f;
    int carrierPhase = 0; // half table samples, 0 to 1215
    int carrierStep = 2;

private:
    /** The parameter readers, in the order UpdateParameters takes them. */
    template <typename Self>
    static auto ReadersOf(Self& self) noexcept
    {
        return std::tie(self.onReader, self.mixReader);
    }

    Property_Reader<bool> onReader;
    Property_Reader<float> mixReader;
};

class VocoderStereo : public Vocoder
{
public:
    explicit VocoderStereo(RobotInfo& info);

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using FxBase::processBlock;

    void ProcessActive(juce::AudioBuffer<float>& buffer) override;
    void ProcessFading(juce::AudioBuffer<float>& buffer) override;
    void ProcessBypassed(juce::AudioBuffer<float>& buffer) override;

private:
    template <bool fading>
    void Run(juce::AudioBuffer<float>& buffer) noexcept;
    float Next(float left, float right) noexcept;
};
