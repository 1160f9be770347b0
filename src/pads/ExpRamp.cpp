/*
 * Turns the attack and release times into the factors by which processFn multiplies x each sample,
 * recomputing both when the sample rate changes.
 */
#include "pads/ExpRamp.h"

#include <cmath>

ExpRamp::ExpRamp(Property<double>& rate) : sampleRate(rate)
{
    attackConnection = attackMs.Changed.connect([this](const std::int32_t& ms) {
        const double k = StepFactor(ms);
        if (k > 0.0)
            attackFactor.store(static_cast<float>(k), std::memory_order_relaxed);
    });
    releaseConnection = releaseMs.Changed.connect([this](const std::int32_t& ms) {
        const double k = StepFactor(ms);
        // A k of 0 keeps the old factor and never reaches the division; 1 / k retraces an attack
        // of equal length, from 2 down to 1.
        if (k > 0.0)
            releaseFactor.store(static_cast<float>(1.0 / k), std::memory_order_relaxed);
    });
    rateConnection = sampleRate.Changed.connect([this] {
        attackMs.Notify();
        releaseMs.Notify();
    });
}

double ExpRamp::StepFactor(std::int32_t ms) const
{
    const double rate = sampleRate.Get();
    if (rate == 0.0 || !std::isfinite(rate))
        return 0.0;
    const double steps = rate * static_cast<double>(ms) / 1000.0;
    // Saturate instead of overflowing the 32-bit step count on absurd times.
    const auto n = steps >= 2147483647.0 ? 2147483647 : (steps <= -2147483648.0 ? -2147483647 - 1
                                                                                  : static_cast<std::int32_t>(steps));
    // Zero and negative times become a single step that doubles x.
    const std::int32_t d = n >= 2 ? n : 1;
    // 0.30103 is about log10(2), so d steps double x: 10 ms at 48000 Hz gives d = 480 and a factor
    // near 1.0014.
    const float exponent = 0.30103f / static_cast<float>(d);
    return std::pow(10.0, static_cast<double>(exponent));
}
