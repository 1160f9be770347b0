#pragma once
// Biquad filter processors: a second-order IIR section applied in place to every channel of a block, each
// channel with its own memory.
//
//   MonoEq        1 channel,  active after construction  (the reverb's filters)
//   StereoEq      2 channels, active after construction  (the echo's low-cut and high-cut)
//   StereoLowpass 2 channels, bypassed after construction; a fixed 4 kHz Butterworth low-pass
//
// The owner writes normalised coefficients (a0 = 1) into `own` of a coefficient set; the next block uses
// them. While the processor (or a set) is bypassed the set's `active` coefficients are the shared unity set,
// which passes the input unchanged; the switch happens at once, at the first block after the change, and
// the channel memories are kept, so switching back resumes from them. The fade only times the change of
// routine: in mode Bypassed the filter does not run at all.
//
// Blocks are filtered with denormals flushed to zero. A buffer with more channels than the filter has
// states keeps its extra channels unchanged.

#include "audio/dsp/FxBase.h"
#include "core/Property.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** One set of coefficients, in the order a2, a1, b2, b1, b0. */
struct BiquadCoefficients
{
    enum Index
    {
        A2 = 0,
        A1 = 1,
        B2 = 2,
        B1 = 3,
        B0 = 4
    };
    using Values = std::array<float, 5>;

    /** Passes the input unchanged. */
    static const Values unity;

    explicit BiquadCoefficients(Property<bool>& processorBypassed) : eqBypassed(&processorBypassed) {}

    Property<bool>* eqBypassed;
    /** A bypass of this set alone; takes effect at the processor's next refresh. */
    Property<bool> bypassed { false };
    Values own { 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    std::atomic<const Values*> active { &unity };
};

/** The memory of one section on one channel. */
struct BiquadState
{
    explicit BiquadState(BiquadCoefficients* c) : coefficients(c) {}

    BiquadCoefficients* coefficients;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    /** Filters n samples from in to out (they may be the same block). */
    void Run(const float* in, float* out, int n) noexcept;
    /** Filters n samples through `first`, then `second`, in one pass (the two recursions overlap), each
        exactly as Run would. */
    static void RunInSeries(BiquadState& first, BiquadState& second, const float* in, float* out, int n) noexcept;
    /** True when the memory holds only zeros: silence in then leaves it so and gives silence out. */
    bool IsAtRest() const noexcept { return x1 == 0.0f && x2 == 0.0f && y1 == 0.0f && y2 == 0.0f; }

    /** The section's active coefficients and memory held in locals while a loop steps it; Store hands the
        memory back. */
    struct Steps
    {
        explicit Steps(BiquadState& state) noexcept : s(state)
        {
            const BiquadCoefficients::Values& k = *state.coefficients->active.load(std::memory_order_acquire);
            a2 = k[BiquadCoefficients::A2];
            a1 = k[BiquadCoefficients::A1];
            b2 = k[BiquadCoefficients::B2];
            b1 = k[BiquadCoefficients::B1];
            b0 = k[BiquadCoefficients::B0];
            x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
        }
        /** The next output for input x. */
        float Step(float x) noexcept
        {
            const float y = b2 * x2 + (b1 * x1 + b0 * x) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
        void Store() noexcept { s.x1 = x1, s.x2 = x2, s.y1 = y1, s.y2 = y2; }

        BiquadState& s;
        float a2, a1, b2, b1, b0, x1, x2, y1, y2;
    };
};

class EqBase : public FxBase
{
public:
    explicit EqBase(uint64_t numChannels);
    ~EqBase() override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using FxBase::processBlock;

    void ProcessActive(juce::AudioBuffer<float>& buffer) override;
    void ProcessFading(juce::AudioBuffer<float>& buffer) override;
    void ProcessBypassed(juce::AudioBuffer<float>& buffer) override;
    void Refresh() override;

    /** The number of channels the filter was built for. */
    uint64_t NumChannels() const noexcept { return sectionCount == 0 ? 0 : channelStates.size() / sectionCount; }

    uint64_t sectionCount = 1;
    std::vector<std::unique_ptr<BiquadCoefficients>> coefficientSets;
    std::vector<std::unique_ptr<BiquadState>> channelStates;
    Property<bool> filterBypassed { true };

protected:
    /** Filters the block in place (denormals flushed), channels beyond the filter's left unchanged. */
    void Filter(juce::AudioBuffer<float>& buffer) noexcept;
};

class MonoEq : public EqBase
{
public:
    MonoEq();
};

class StereoEq : public EqBase
{
public:
    StereoEq();
};

class StereoLowpass : public StereoEq
{
public:
    StereoLowpass();

    /** Computes the 4 kHz low-pass for the rate into the set's own coefficients, then the base version.
        A rate of 0 changes nothing. */
    void SetSampleRate(double sampleRate) override;

    /** The coefficients of the 4 kHz low-pass at a sample rate. */
    static BiquadCoefficients::Values LowpassCoefficients(float sampleRate) noexcept;
};
