#pragma once
// The knob kinds of the processing panels: each maps its parameter to the knob's 0..1 position by its own
// law. Every law first clamps the value to the knob's range (a value that is not a number counts as the
// minimum), so no record value puts the knob at an infinite or undefined position.

#include "ui/toolkit/ParameterRotary.h"

/** Square-root law: finer steps at the low end. */
class RatioRotary : public ParameterRotary
{
public:
    RatioRotary(const juce::String& name, const juce::String& unit, int layout, float minimum, float maximum);
    float ValueToProportion(float v) const override;
    float ProportionToValue(float p) const override;
};

/** Square-root law; two decimals over a range narrower than 10, else one. */
class FrequencyRotary : public RatioRotary
{
public:
    using RatioRotary::RatioRotary;
    juce::String GetValueText() const override;
};

/** Square-root law in whole steps. */
class GateRangeRotary : public RatioRotary
{
public:
    using RatioRotary::RatioRotary;
    float ProportionToValue(float p) const override;
};

/** Logarithmic law over minimum..maximum; two decimals. */
class AttackRotary : public ParameterRotary
{
public:
    AttackRotary(const juce::String& name, const juce::String& unit, int layout, float minimum, float maximum);
    float ValueToProportion(float v) const override;
    float ProportionToValue(float p) const override;
    juce::String GetValueText() const override;

    /** log10(maximum / minimum); 0 when that is not a positive finite number. */
    const float decades;
};

/** Linear law; the value as a whole percentage. */
class HysteresisRotary : public ParameterRotary
{
public:
    HysteresisRotary(const juce::String& name, const juce::String& unit, int layout, float minimum, float maximum);
    float ValueToProportion(float v) const override;
    juce::String GetValueText() const override;
};

namespace plexo {

/** The value clamped to minimum..maximum; the minimum for a value that is not a number. */
float ClampToKnob(float v, float minimum, float maximum);

} // namespace plexo
