/*
 * Converts parameter values to knob positions and back and formats their text. The
 * value-to-position laws all pass through ClampToKnob, so NaN and out-of-range values still end at
 * a defined position. Constructors finish by handing the present value to OnParameterChanged, once
 * the class's own overrides are in force.
 */
#include "ui/mixer/ProcessingKnobs.h"

#include <algorithm>
#include <cmath>

namespace plexo {

float ClampToKnob(float v, float minimum, float maximum)
{
    // This test has to come first: comparisons with NaN are false, so std::clamp would return it
    // unchanged.
    if (std::isnan(v))
        return minimum;
    // The bounds are ordered first because std::clamp is undefined when the lower exceeds the
    // upper.
    return std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum));
}

} // namespace plexo

namespace {

/** The clamped value's share of the range; 0 for an empty range. */
float LinearShare(float v, float minimum, float maximum)
{
    const float span = maximum - minimum;
    return span != 0.0f ? (plexo::ClampToKnob(v, minimum, maximum) - minimum) / span : 0.0f;
}

float AttackDecades(float minimum, float maximum)
{
    // The negated tests reject NaN bounds too. A range of 0.1 to 100 gives log10(1000) = 3
    // decades.
    if (!(minimum > 0.0f) || !(maximum > 0.0f))
        return 0.0f;
    const float d = std::log10(maximum / minimum);
    return std::isfinite(d) ? d : 0.0f;
}

} // namespace

RatioRotary::RatioRotary(const juce::String& name, const juce::String& unit, int layout, float minimum, float maximum)
    : ParameterRotary(name, unit, layout, minimum, maximum)
{
    OnParameterChanged(value.Get());
}

// Over 0 to 100, the value 25 is a share of 0.25 and sits at 0.5; ProportionToValue(0.5) returns
// 25.
float RatioRotary::ValueToProportion(float v) const { return std::sqrt(LinearShare(v, minimum, maximum)); }

float RatioRotary::ProportionToValue(float p) const { return minimum + p * p * (maximum - minimum); }

juce::String FrequencyRotary::GetValueText() const
{
    const char* format = maximum - minimum < 10.0f ? "%.2f" : "%.1f";
    return juce::String::formatted(format, double(value.Get())) + unit;
}

float GateRangeRotary::ProportionToValue(float p) const
{
    return std::round(RatioRotary::ProportionToValue(p));
}

AttackRotary::AttackRotary(const juce::String& name, const juce::String& unit, int layout, float minimum,
                           float maximum)
    : ParameterRotary(name, unit, layout, minimum, maximum), decades(AttackDecades(minimum, maximum))
{
    OnParameterChanged(value.Get());
}

float AttackRotary::ValueToProportion(float v) const
{
    if (decades == 0.0f)
        return 0.0f;
    // Over 0.1 to 100, the value 1 is one decade of three up, position 0.33.
    const float p = std::log10(plexo::ClampToKnob(v, minimum, maximum) / minimum) / decades;
    return std::isfinite(p) ? p : 0.0f;
}

float AttackRotary::ProportionToValue(float p) const { return minimum * std::pow(10.0f, p * decades); }

juce::String AttackRotary::GetValueText() const
{
    return juce::String::formatted("%3.2f", double(value.Get())) + unit;
}

HysteresisRotary::HysteresisRotary(const juce::String& name, const juce::String& unit, int layout, float minimum,
                                   float maximum)
    : ParameterRotary(name, unit, layout, minimum, maximum)
{
    OnParameterChanged(value.Get());
}

float HysteresisRotary::ValueToProportion(float v) const { return LinearShare(v, minimum, maximum); }

juce::String HysteresisRotary::GetValueText() const
{
    // The cast truncates, so 0.129 shows as 12%.
    return juce::String::formatted("%d%%", int(value.Get() * 100.0f));
}
