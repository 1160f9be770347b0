/*
 * Keeps a rotary slider that runs from 0 to 1 in step with a value property held in the
 * parameter's own unit. A drag ends up in valueChanged, which converts the position and sets the
 * property; the property's Changed signal runs OnParameterChanged, which moves the knob silently
 * and rewrites the text, so the round trip stops there. Both conversions and the text are virtual,
 * so the subclasses change only the mapping, the wording or the arc's angles and share the drawing
 * in PaintKnob.
 */
#include "ui/toolkit/ParameterRotary.h"

#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/PointerDrag.h"

#include <algorithm>
#include <cmath>

ParameterRotary::ParameterRotary(const juce::String& name, const juce::String& unit_, int layout_, float minimum_,
                                 float maximum_)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      minimum(minimum_),
      maximum(maximum_),
      unit(unit_),
      nameLabel({}, name),
      valueLabel({}, {}),
      layout(layout_)
{
    // The slider snaps to hundredths: with bounds of -60 and 0, one step of a drag is 0.6.
    setRange(0.0, 1.0, 0.01);

    nameLabel.setFont(GetFont(1, 16.0f));
    nameLabel.setJustificationType(layout == 0 ? juce::Justification::topLeft : juce::Justification::centred);
    addAndMakeVisible(nameLabel);

    valueLabel.setFont(GetFont(0, 16.0f));
    valueLabel.setJustificationType(layout == 0 ? juce::Justification::centredLeft : juce::Justification::centred);
    addAndMakeVisible(valueLabel);

    valueConnection = value.Changed.connect([this](float v) { OnParameterChanged(v); });
    // Virtual calls made here still reach this class's own versions, because the subclass is not
    // built yet; that is why each subclass repeats the call.
    OnParameterChanged(value.Get());
}

ParameterRotary::~ParameterRotary() = default;

float ParameterRotary::ValueToProportion(float v) const
{
    // The bounds may run downwards: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
    const float span = maximum - minimum;
    return span != 0.0f ? (v - minimum) / span : 0.0f;
}

float ParameterRotary::ProportionToValue(float p) const
{
    return p * (maximum - minimum) + minimum;
}

juce::String ParameterRotary::GetValueText() const
{
    return juce::String::formatted("%3.1f", double(value.Get())) + unit;
}

void ParameterRotary::OnParameterChanged(float v)
{
    // A value that maps to no position (not finite, or a mapping that fails) leaves the knob where it is; the
    // label still shows it.
    const float proportion = ValueToProportion(v);
    // Without a notification the slider does not call valueChanged, so the position, snapped to
    // hundredths, is not written back over the exact value.
    if (std::isfinite(proportion))
        setValue(double(proportion), juce::dontSendNotification);
    valueLabel.setText(GetValueText(), juce::dontSendNotification);
}

void ParameterRotary::valueChanged()
{
    value.Set(ProportionToValue(float(getValue())));
}

void ParameterRotary::mouseDown(const juce::MouseEvent& e)
{
    juce::Slider::mouseDown(e);
    dragStartPosition = plexo::HidePointerForDrag(*this);
}

void ParameterRotary::mouseUp(const juce::MouseEvent& e)
{
    // The slider ends its drag before the pointer jumps back, so the jump does not count as drag
    // movement.
    juce::Slider::mouseUp(e);
    plexo::ReturnPointerAfterDrag(*this, dragStartPosition);
}

void ParameterRotary::enablementChanged()
{
    setAlpha(isEnabled() ? 1.0f : 0.5f);
}

void ParameterRotary::paint(juce::Graphics& g)
{
    const float v = float(getValue());
    constexpr float pi = juce::MathConstants<float>::pi;
    // Position 0 is at the bottom and a full turn clockwise is 1: 0.25 ends at 1.5 pi, on the
    // left, and 0.5 at the top.
    PaintKnob(g, pi, pi + 2.0f * pi * v);
}

void ParameterRotary::PaintKnob(juce::Graphics& g, float from, float to)
{
    const float w = float(getWidth());
    const float h = float(getHeight());
    const float v = float(getValue());

    float bw = w, bh = h;
    if (layout == 0)
        bw = std::min(w, h);
    else if (layout == 1)
        bh = std::min(w, h);

    g.setColour(outerColour);
    g.fillEllipse(0.0f, 0.0f, bw, bh);
    g.setColour(overlayColour);
    g.fillEllipse(0.0f, 0.0f, bw, bh);

    // The ring is a sixth of the radius thick but at least 3: radius 30 gives 5, radius 12 gives
    // 3.
    const float r = std::min(bw, bh) / 2.0f;
    const float t = std::max(r / 6.0f, 3.0f);
    juce::Path arc;
    // The ends are sorted because PanRotary passes a `to` below `from` for values left of the
    // centre.
    arc.addCentredArc(bw / 2.0f, bh / 2.0f, r - t / 2.0f, r - t / 2.0f, 0.0f, std::min(from, to), std::max(from, to),
                      true);
    g.setColour(arcColour);
    g.strokePath(arc, juce::PathStrokeType(t + 0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // Painted after the arc, this disc covers the inner edge of the stroke, which is half a unit
    // wider than the ring.
    g.setColour(innerColour);
    g.fillEllipse(t, t, std::max(bw - 2.0f * t, 0.0f), std::max(bh - 2.0f * t, 0.0f));

    if (icon != nullptr)
    {
        const juce::Rectangle<float> area(t + 1.0f, t + 1.0f, std::max(bw - 2.0f * t - 2.0f, 0.0f),
                                          std::max(bh - 2.0f * t - 2.0f, 0.0f));
        juce::Graphics::ScopedSaveState state(g);
        // The icon makes one and a half turns over the range, so position 0.5 turns it by 270
        // degrees.
        g.addTransform(juce::AffineTransform::rotation(3.0f * juce::MathConstants<float>::pi * v, area.getCentreX(),
                                                       area.getCentreY()));
        icon->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
    }
}

void ParameterRotary::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    juce::Rectangle<int> area(0, 0, w, h);
    if (layout == 0)
    {
        // The labels start 5 pixels past the knob: at 120 x 40 the knob takes 40 and the labels
        // run from 45 to 120.
        const int s = std::min(w, h + 5);
        area = { s, 0, w - s, h };
    }
    else if (layout == 1)
    {
        const int s = std::min(w, h);
        area = { 0, s, w, h - s };
    }
    const int top = std::min(2, area.getHeight());
    const int y1 = area.getY() + top;
    const int rest = area.getHeight() - top;
    // The name gets its height first: an area 30 high leaves 28 below the top margin, 25 for the
    // name and 3 for the value.
    const int n = std::min(rest, 25);
    nameLabel.setBounds(area.getX(), y1, area.getWidth(), n);
    valueLabel.setBounds(area.getX(), y1 + n, area.getWidth(), std::min(rest - n, 15));
}

// ---------------------------------------------------------------------------------------------------------------

PanRotary::PanRotary(const juce::String& name, const juce::String& unit, int layout, float minimum, float maximum)
    : ParameterRotary(name, unit, layout, minimum, maximum)
{
    OnParameterChanged(value.Get());
}

void PanRotary::paint(juce::Graphics& g)
{
    // The centre is at the top (position 0.5 of the bottom-started arc); the arc runs from there to the value.
    constexpr float pi = juce::MathConstants<float>::pi;
    PaintKnob(g, 2.0f * pi, pi + 2.0f * pi * float(getValue()));
}

juce::String PanRotary::GetValueText() const
{
    const float v = value.Get();
    const float centre = (minimum + maximum) / 2.0f;
    const float half = (maximum - minimum) / 2.0f;
    if (!std::isfinite(v) || half == 0.0f)
        return "C";
    // For bounds 0 to 1, the value 0.25 is 0.25 / 0.5 of the way, so 50; values past a bound stay
    // at 100.
    const int amount = juce::roundToInt(std::min(std::abs(v - centre) / std::abs(half), 1.0f) * 100.0f);
    if (amount == 0)
        return "C";
    // The side of the minimum is "L" even when the bounds are reversed: from 1 to 0, the value 0.8
    // reads "L60".
    return ((v < centre) == (half > 0.0f) ? "L" : "R") + juce::String(amount);
}

SlopeRotary::SlopeRotary(const juce::String& name, const juce::String& unit, int layout, float minimum, float maximum)
    : ParameterRotary(name, unit, layout, minimum, maximum)
{
    OnParameterChanged(value.Get());
}

float SlopeRotary::ProportionToValue(float p) const
{
    // Only whole steps that fit are allowed: a span of 52 holds 8, so at the far end the rounded
    // 8.67, which is 9, is cut back to 8, or 48 from the minimum.
    const float steps = std::floor(std::abs(maximum - minimum) / step);
    const float taken = std::round(std::clamp(p, 0.0f, 1.0f) * std::abs(maximum - minimum) / step);
    return minimum + std::copysign(std::min(taken, steps) * step, maximum - minimum);
}

juce::String SlopeRotary::GetValueText() const
{
    const float v = value.Get();
    return (std::isfinite(v) ? juce::String(juce::roundToInt(v)) : juce::String("0")) + " dB/oct";
}
