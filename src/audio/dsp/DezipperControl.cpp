/*
 * Smooths a gain towards a target one step per sample and applies it to mono or stereo blocks.
 * Slots on the properties feed two atomics, the target mirror and the packed coefficient pair. A
 * block loads them, steps a local copy of currentGain and writes it back once at the end. When the
 * gain already equals the target, blocks take a vector path chosen by its value instead.
 */
#include "audio/dsp/DezipperControl.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>

namespace {

// Both floats travel in one word, so a reader cannot combine alpha from one recomputation with
// oneMinusAlpha from another. The bits are copied, not converted: alpha sits in the low 32 bits,
// oneMinusAlpha in the high 32.
uint64_t Pack(DezipperControlBase::Coefficients c) noexcept
{
    uint32_t a = 0, b = 0;
    std::memcpy(&a, &c.alpha, sizeof a);
    std::memcpy(&b, &c.oneMinusAlpha, sizeof b);
    return (static_cast<uint64_t>(b) << 32) | a;
}

DezipperControlBase::Coefficients Unpack(uint64_t word) noexcept
{
    const auto a = static_cast<uint32_t>(word & 0xffffffffu);
    const auto b = static_cast<uint32_t>(word >> 32);
    DezipperControlBase::Coefficients c {};
    std::memcpy(&c.alpha, &a, sizeof a);
    std::memcpy(&c.oneMinusAlpha, &b, sizeof b);
    return c;
}

/** True while the gain still moves: it differs from the target, or either is not a number. */
bool Moving(float target, float current) noexcept
{
    return target != current || std::isnan(target) || std::isnan(current);
}

} // namespace

DezipperControlBase::DezipperControlBase(Property<double>& rate, float initialGain)
    : sampleRate(rate), targetGain(initialGain), currentGain(initialGain), target(initialGain)
{
    targetConnection = targetGain.Changed.connect([this](const float& v) { target.store(v, std::memory_order_release); });
    // Reads the rate at once, so the property passed in must already be constructed, not merely
    // bound as a reference.
    RecomputeCoefficients();
}

DezipperControlBase::~DezipperControlBase() = default;

float DezipperControlBase::ComputeAlpha(double fs, int divisor, double tau) noexcept
{
    // Tested before tau, so the gain holds when both are zero.
    if (fs == 0.0)
        return 0.0f;
    if (tau == 0.0)
        return 1.0f;
    // A divisor of 0 counts as 1. At 48 kHz with tau 0.02, tau * fs is 960, so w is about 0.00104
    // for N = 1 and twice that for N = 2.
    const double n = divisor == 0 ? 1.0 : static_cast<double>(divisor);
    const double w = 1.0 / (tau * fs / n);
    // For small w the cosine is within about 5e-7 of 1, so the subtraction below needs double
    // precision. The root's argument equals (1 - c)(3 - c), which is not negative for a cosine.
    const double c = std::cos(w);
    return static_cast<float>((c - 1.0) + std::sqrt(c * c - 4.0 * c + 3.0));
}

void DezipperControlBase::RecomputeCoefficients() noexcept
{
    const float a = ComputeAlpha(sampleRate.Get(), rateDivisor.Get(), smoothingTime);
    coefficients.store(Pack({ a, 1.0f - a }), std::memory_order_release);
}

DezipperControlBase::Coefficients DezipperControlBase::GetCoefficients() const noexcept
{
    return Unpack(coefficients.load(std::memory_order_acquire));
}

float DezipperControlBase::Advance(uint32_t n) noexcept
{
    const float t = GetTarget();
    const Coefficients k = GetCoefficients();
    float g = currentGain;
    if (Moving(t, g))
        for (uint32_t i = 0; i < n; ++i)
            g = k.alpha * t + k.oneMinusAlpha * g;
    currentGain = g;
    return g;
}

bool DezipperControlBase::IsSettled() const noexcept
{
    // A gain or target that is not a number makes this comparison false, so it counts as not
    // settled.
    return std::abs(GetTarget() - currentGain) <= settleTolerance;
}

bool DezipperControlBase::IsAtRest() const noexcept
{
    const float t = GetTarget();
    const float g = currentGain;
    if (!Moving(t, g))
        return true;
    const Coefficients k = GetCoefficients();
    return k.alpha * t + k.oneMinusAlpha * g == g; // never true for a gain that is not a number
}

void DezipperControlBase::ProcessMono(const float* in, float* out, uint32_t n) noexcept
{
    const float t = GetTarget();
    float g = currentGain;
    const int count = static_cast<int>(n);
    if (Moving(t, g))
    {
        const Coefficients k = GetCoefficients();
        for (uint32_t i = 0; i < n; ++i)
        {
            // The gain steps before it multiplies, so with the pair (1, 0) even the first sample
            // gets the full target gain.
            g = k.alpha * t + k.oneMinusAlpha * g;
            out[i] = in[i] * g;
        }
        currentGain = g;
    }
    else if (g == 1.0f)
    {
        if (in != out)
            juce::FloatVectorOperations::copy(out, in, count);
    }
    else if (g == 0.0f)
        juce::FloatVectorOperations::clear(out, count);
    else
        juce::FloatVectorOperations::copyWithMultiply(out, in, g, count);
}

void DezipperControlBase::ProcessStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                        uint32_t n) noexcept
{
    const float t = GetTarget();
    float g = currentGain;
    // A moving gain is stepped once per frame here; two ProcessMono calls would advance it 2n
    // steps and give the channels different gains.
    if (Moving(t, g))
    {
        const Coefficients k = GetCoefficients();
        for (uint32_t i = 0; i < n; ++i)
        {
            g = k.alpha * t + k.oneMinusAlpha * g;
            outLeft[i] = inLeft[i] * g;
            outRight[i] = inRight[i] * g;
        }
        currentGain = g;
        return;
    }
    // Settled: both channels share the gain, so the mono routine does the vector work.
    ProcessMono(inLeft, outLeft, n);
    ProcessMono(inRight, outRight, n);
}

DezipperControl::DezipperControl(Property<double>& rate, float initialGain) : DezipperControlBase(rate, initialGain)
{
    rateConnection = sampleRate.Changed.connect([this](const double&) { RecomputeCoefficients(); });
}

FxDezipperControl::FxDezipperControl(float initialGain) : DezipperControlBase(ownSampleRate, initialGain) {}

void FxDezipperControl::SetSampleRate(double rate) noexcept
{
    // Written as a negation so that a rate that is not a number is refused too.
    if (!(rate > 0.0))
        return;
    // Must precede the recomputation, which reads the rate back from this property.
    ownSampleRate.Set(rate);
    RecomputeCoefficients();
}
