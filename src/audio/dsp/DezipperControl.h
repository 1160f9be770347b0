#pragma once
// One-pole gain smoothers: level changes, mutes, crossfades and bypass fades that never click.
//
// A smoother moves its current gain towards targetGain one step per sample, g = a * target + (1 - a) * g,
// where the pair (a, 1 - a) is computed from the sample rate, rateDivisor and smoothingTime:
//     fs == 0  -> (0, 1): the gain holds;
//     tau == 0 -> (1, 0): the gain jumps to the target at the first sample;
//     else     -> w = 1 / (tau * fs / N), c = cos w, a = (c - 1) + sqrt(c^2 - 4c + 3)   (double, stored as float).
// At 48 kHz and tau = 20 ms, a ~ 0.00104112 and the gain covers ~63% of the way in 20 ms.
//
// A movement never snaps to the target; owners that need a definite end call IsSettled() after a block
// (|target - current| <= 0.001) and switch to a steady routine of their own.
//
// Threads: targetGain is a property set on its owner's thread; the block operations read it through an
// atomic mirror once per block. A target that the processing thread computes goes straight to the mirror
// (MoveTarget), never through the property, so no signal is emitted on that thread. The coefficient pair is one 64-bit atomic word, recomputed on the thread
// that changes the sample rate. currentGain is written only by the thread that processes.
//
//   DezipperControl   follows a shared sample-rate property (the mixer's controls, the channel input gain).
//   FxDezipperControl owns its sample-rate property (48000 at first); the owning processor sets it and calls
//                     RecomputeCoefficients() (the bypass fade, the gate's floor).

#include "core/Property.h"

#include <atomic>
#include <cstdint>
#include <utility>

class DezipperControlBase
{
public:
    /** The smoothing coefficients: alpha weighs the target, oneMinusAlpha the current gain. */
    struct Coefficients
    {
        float alpha;
        float oneMinusAlpha;
    };

    DezipperControlBase(Property<double>& sampleRate, float initialGain);
    virtual ~DezipperControlBase();
    DezipperControlBase(const DezipperControlBase&) = delete;
    DezipperControlBase& operator=(const DezipperControlBase&) = delete;

    /** Writes n gained samples of in to out (they may be the same block). Moving: steps per sample then
        multiplies; settled exactly on 1: copies; exactly on 0: zeros; on another gain: scales. */
    virtual void ProcessMono(const float* in, float* out, uint32_t n) noexcept;
    /** The same for two channels with one gain per sample. */
    virtual void ProcessStereo(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                               uint32_t n) noexcept;

    /** The coefficient for a rate, a divisor and a time constant (the formula above). */
    static float ComputeAlpha(double sampleRate, int divisor, double smoothingTime) noexcept;

    /** Recomputes the pair from sampleRate, rateDivisor and smoothingTime and swaps it in atomically. */
    void RecomputeCoefficients() noexcept;

    /** Sets the time constant (seconds) and recomputes the pair. */
    void SetSmoothingTime(double seconds) noexcept
    {
        smoothingTime = seconds;
        RecomputeCoefficients();
    }

    Coefficients GetCoefficients() const noexcept;

    /** The target as the processing thread sees it (an atomic mirror of targetGain). */
    float GetTarget() const noexcept { return target.load(std::memory_order_acquire); }

    /** Steps the current gain n times without touching audio; returns the gain reached. */
    float Advance(uint32_t n) noexcept;

    /** |target - current| <= 0.001. */
    bool IsSettled() const noexcept;
    /** Processing thread: a block leaves the current gain as it is, because it is on the target or a step
        no longer moves it (a float step can stall just short of the target). */
    bool IsAtRest() const noexcept;

    /** Processing thread: moves the target that the block operations follow, for a target the processing
        thread computes itself. Only the atomic mirror changes: nothing is emitted and nothing allocates, and
        targetGain keeps its last value, so a smoother driven this way is not also driven through targetGain. */
    void MoveTarget(float gain) noexcept { target.store(gain, std::memory_order_release); }

    std::atomic<uint64_t> coefficients { 0 };
    Property<double>& sampleRate;
    Property<int> rateDivisor { 1 };
    Property<float> targetGain;
    float currentGain;
    double smoothingTime = 0.02;

    static constexpr float settleTolerance = 0.001f;

private:
    std::atomic<float> target;
    sigslot::scoped_connection targetConnection;
};

/** The smoother of the mixer's controls: recomputes its pair when the shared sample rate changes. */
class DezipperControl : public DezipperControlBase
{
public:
    DezipperControl(Property<double>& sampleRate, float initialGain);

private:
    sigslot::scoped_connection rateConnection;
};

namespace plexo::detail {
/** Holds FxDezipperControl's own rate so that it exists before the smoother that refers to it. */
struct OwnSampleRate
{
    Property<double> ownSampleRate { 48000.0 };
};
} // namespace plexo::detail

/** The smoother inside an effect processor, with its own sample-rate property. */
class FxDezipperControl : private plexo::detail::OwnSampleRate, public DezipperControlBase
{
public:
    explicit FxDezipperControl(float initialGain);

    /** Sets the own sample rate and recomputes the pair; a rate of 0 or less changes nothing. */
    void SetSampleRate(double rate) noexcept;

    using plexo::detail::OwnSampleRate::ownSampleRate;
};
