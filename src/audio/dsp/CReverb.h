#pragma once
// The reverb, last in the voice-effect chain: the unchanged dry signal plus a stereo reverberation made by two
// banks of sixteen damped feedback combs (bank A left, bank B right), both fed the same band-limited mono
// send (0.05 x (L + R), high-passed at `lowCut`, low-passed at `highCut`). Five room models set the comb
// lengths, the bank feedback and the decay time; `mix` sets the wet level, -50 x (1 - mix) dB.
//
// Each bank's combs share one 65 536-cell memory and wrap by 16-bit overflow. Values are made safe where
// they enter (mix 0..1, corners 20..500 and 1000..20000 Hz, model row 0..4, NaN the default). A comb's
// damping is 0.05 x g^2 from its current gain, whatever the history of models and rates.

#include "audio/dsp/DezipperControl.h"
#include "audio/dsp/EqBase.h"
#include "audio/dsp/FxBase.h"
#include "audio/dsp/KadraEffectsParameters.h"
#include "core/PropertyReader.h"

#include <array>
#include <cstdint>

class CReverb : public FxBase
{
public:
    static constexpr int numCombs = 16;
    static constexpr int memorySize = 65536;
    /** The most samples the comb banks run at a time (fewer when a comb is shorter). */
    static constexpr int bankRunLength = 256;

    struct Comb
    {
        uint16_t length = 441;
        float gain = 0.0f;
        float state = 0.0f;
        float damping = 0.05f;
        float dampingComplement = 0.95f;
        float* memory = nullptr;
        uint16_t writeIndex = 0;
        uint16_t readIndex = 0;
    };

    struct Bank
    {
        std::array<Comb, numCombs> combs {};
        float feedback = 0.0f; // G
        float* memory = nullptr;
        uint16_t cellsUsed = 0;
        uint16_t shortestLength = 441; // of its combs
    };

    struct RoomModel
    {
        float level, lengthScale, time, decay;
        const char* label;
    };
    static const std::array<RoomModel, 5> roomModels;

    explicit CReverb(ReverbInfo& info);
    ~CReverb() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using FxBase::processBlock;

    void SetSampleRate(double sampleRate) override;
    void UpdateParameters() override;
    bool IsAtRest() const noexcept override;
    void Refresh() override;
    void SetBypassMode(BypassMode mode) override;
    void ProcessActive(juce::AudioBuffer<float>& buffer) override;
    void ProcessFading(juce::AudioBuffer<float>& buffer) override;
    void ProcessBypassed(juce::AudioBuffer<float>& buffer) override;

    const Bank& GetBank(int index) const noexcept { return index == 0 ? bankA : bankB; }
    float GetDecay() const noexcept { return decay; }
    /** True when both memories hold only zeros. */
    bool AreMemoriesSilent() const noexcept;
    /** Whether the comb banks may run eight lanes wide where the processor allows (they do by default); the
        output is the same either way. Call it before processing starts. */
    void UseWideVectors(bool allowed) noexcept;

private:
    void ApplyModel(float model) noexcept;
    void RecomputeGains() noexcept;
    void RecomputeWetTarget() noexcept;
    void RecomputeFilters() noexcept;
    template <bool fading>
    void Run(juce::AudioBuffer<float>& buffer) noexcept;
    void RunBank(Bank& bank, const float* x, float* y, int m) noexcept;

    /** The parameter readers, in the order UpdateParameters takes them. */
    template <typename Self>
    static auto ReadersOf(Self& self) noexcept
    {
        return std::tie(self.onReader, self.mixReader, self.lowCutReader, self.highCutReader, self.modelReader);
    }

    Property_Reader<bool> onReader;
    Property_Reader<float> mixReader;
    Property_Reader<float> lowCutReader;
    Property_Reader<float> highCutReader;
    Property_Reader<float> modelReader;
    float currentModel = 0.2f;
    float decay = 0.6f;
    std::array<float, memorySize> memoryA {};
    std::array<float, memorySize> memoryB {};
    juce::AudioBuffer<float> send;
    MonoEq lowCutSection;
    MonoEq highCutSection;
    Bank bankA;
    Bank bankB;
    FxDezipperControl wetControl { 0.0f };
    alignas(16) std::array<float, numCombs * bankRunLength> wrappedRows {}; // rows of a stretch that wraps
    alignas(16) std::array<float, bankRunLength> bankFeed {};
    alignas(16) std::array<float, bankRunLength> bankOutA {};
    alignas(16) std::array<float, bankRunLength> bankOutB {};
    uint64_t clearCounter = 0;
    bool wideVectors = false;
    float sampleRate = 0.0f;
};
