#pragma once
// The laws between an effect plate's knob positions and the parameter values, on top of the laws the
// processors use (plexo::EffectLaws), so that a plate writes and shows exactly what the effect plays.
//
// Knob to value: what a turn of the knob writes. Value to knob: where a stored value puts the knob; values
// outside the knob's travel are clamped to it as the processors clamp them, and a value that is not a number
// gives no position at all (the knob stays where it is).

#include "audio/dsp/KadraEffectsParameters.h"

#include <cmath>
#include <optional>

namespace plexo::PlateLaws {

using EffectLaws::highCutMax;
using EffectLaws::highCutMin;
using EffectLaws::lowCutMax;
using EffectLaws::lowCutMin;
using EffectLaws::semitonesMax;

/** The interval of the fine semitones knob: single-precision 0.1 as the knob holds it. */
constexpr double fineInterval = static_cast<double>(0.1f);
/** The megaphone knob's interval: ten places 0, 1/9 ... 1. */
constexpr double intensityInterval = 1.0 / EffectLaws::intensitySteps;

inline int Place(double position) noexcept { return static_cast<int>(std::lround(position)); }

// Knob to value.
inline float UnitFromPosition(double p) noexcept { return static_cast<float>(p); }
inline float LowCutFromPosition(double p) noexcept { return EffectLaws::LowCutFromPosition(static_cast<float>(p)); }
inline float HighCutFromPosition(double p) noexcept { return EffectLaws::HighCutFromPosition(static_cast<float>(p)); }
inline float ModelFromPosition(double p) noexcept { return EffectLaws::ReverbModelFromIndex(Place(p)); }
inline float RobotMixFromPosition(double p) noexcept { return EffectLaws::RobotMixFromIndex(Place(p)); }
inline float IntensityFromPosition(double p) noexcept
{
    return EffectLaws::IntensityFromStep(Place(p * EffectLaws::intensitySteps));
}
inline float SemitonesFromPosition(double p) noexcept { return static_cast<float>(p); }

// Value to knob.
inline std::optional<double> ClampedPosition(float v, float lo, float hi) noexcept
{
    if (!std::isfinite(v))
        return std::nullopt;
    return static_cast<double>(SafeEffectValue(v, lo, hi, lo));
}
inline std::optional<double> PositionFromUnit(float v) noexcept { return ClampedPosition(v, 0.0f, 1.0f); }
inline std::optional<double> PositionFromLowCut(float hz) noexcept
{
    if (auto clamped = ClampedPosition(hz, lowCutMin, lowCutMax))
        return static_cast<double>(EffectLaws::PositionFromLowCut(static_cast<float>(*clamped)));
    return std::nullopt;
}
inline std::optional<double> PositionFromHighCut(float hz) noexcept
{
    if (auto clamped = ClampedPosition(hz, highCutMin, highCutMax))
        return static_cast<double>(EffectLaws::PositionFromHighCut(static_cast<float>(*clamped)));
    return std::nullopt;
}
/** The reverb size place the reverb plays (0 to 4). */
inline std::optional<double> PositionFromModel(float model) noexcept
{
    if (!std::isfinite(model))
        return std::nullopt;
    return static_cast<double>(EffectLaws::ReverbModelIndex(model));
}
/** The robot voice the robot plays (0 to 2); none when the mix selects no voice (the robot keeps its own). */
inline std::optional<double> PositionFromRobotMix(float mix) noexcept
{
    const int index = EffectLaws::RobotIndexFromMix(mix);
    if (index < 0)
        return std::nullopt;
    return static_cast<double>(index);
}
inline std::optional<double> PositionFromIntensity(float v) noexcept { return ClampedPosition(v, 0.0f, 1.0f); }
inline std::optional<double> PositionFromSemitones(float v) noexcept
{
    return ClampedPosition(v, -semitonesMax, semitonesMax);
}

} // namespace plexo::PlateLaws
