/*
 * Provides a rotary slider that hides the pointer while it is dragged, and the helpers that tie
 * such knobs to parameters. ShowParameterOnKnob carries a parameter to its knob and WriteFromKnob
 * carries a moved knob back, each through a law that converts between value and position. The
 * tolerance in WriteFromKnob keeps this round trip from altering the stored value.
 */
#include "ui/plates/EffectRotary.h"

#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/PointerDrag.h"

#include <algorithm>
#include <cmath>

EffectRotary::EffectRotary() : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    setPopupDisplayEnabled(false, false, nullptr);
    setScrollWheelEnabled(true);
}

void EffectRotary::mouseDown(const juce::MouseEvent& e)
{
    juce::Slider::mouseDown(e);
    // Kept until mouseUp, which needs it to put the pointer back.
    pressPosition = plexo::HidePointerForDrag(*this);
}

void EffectRotary::mouseUp(const juce::MouseEvent& e)
{
    juce::Slider::mouseUp(e);
    plexo::ReturnPointerAfterDrag(*this, pressPosition);
}

namespace plexo {

void SetUpKnob(juce::Component& plate, juce::Slider::Listener& listener, EffectRotary& knob, juce::LookAndFeel* look,
               float startAngle, float endAngle, double minimum, double maximum, double interval)
{
    knob.setLookAndFeel(look);
    knob.setRotaryParameters(startAngle, endAngle, true);
    knob.setRange(minimum, maximum, interval);
    knob.addListener(&listener);
    plate.addAndMakeVisible(knob);
}

void ShowOnKnob(juce::Slider& knob, std::optional<double> position)
{
    // A position that is missing or not finite leaves the knob where it is. The notification is
    // delivered later on the message thread, and the listener receives it just as it does a user's
    // move.
    if (position.has_value() && std::isfinite(*position))
        knob.setValue(*position, juce::sendNotificationAsync);
}

sigslot::scoped_connection ShowParameterOnKnob(Property<float>& parameter, juce::Slider& knob, KnobLaw law)
{
    ShowOnKnob(knob, law(parameter.Get()));
    // The knob is captured by reference, so it must outlive the returned connection.
    return parameter.Changed.connect([&knob, law](const float& value) { ShowOnKnob(knob, law(value)); });
}

void WriteFromKnob(const juce::Slider* moved, std::initializer_list<KnobWrite> knobs)
{
    for (const auto& k : knobs)
        if (k.knob == moved)
        {
            const float value = k.law(moved->getValue());
            // A knob that shows the stored value already (its place differs from it only by the rounding of
            // the knob's own steps, as 7.0 on a 0.1 grid) leaves it as it is.
            const float stored = k.parameter->Get();
            // The tolerance grows with values above 1: about 0.00007 for 7.0, but 0.2 for 20000. A
            // stored value that is not finite is tested for first, since the comparison would be
            // false for it and it could never be replaced.
            if (!std::isfinite(stored)
                || std::abs(value - stored) > 1.0e-5f * std::max({ 1.0f, std::abs(value), std::abs(stored) }))
                k.parameter->Set(value);
            return;
        }
}

void ReleaseKnobLooks(std::initializer_list<juce::Slider*> knobs)
{
    for (auto* knob : knobs)
        knob->setLookAndFeel(nullptr);
}

void DressLabel(juce::Component& parent, juce::Label& label, const juce::String& text, float height,
                juce::Colour colour, juce::Justification justification)
{
    label.setFont(GetFont(0, 1.0f).withHeight(height));
    label.setText(text, juce::dontSendNotification);
    label.setColour(juce::Label::textColourId, colour);
    label.setJustificationType(justification);
    label.setEditable(false, false, false);
    label.setBorderSize({});
    // Text is not squeezed to fit, so a label needs the full width that LabelTextWidth gives.
    label.setMinimumHorizontalScale(1.0f);
    parent.addAndMakeVisible(label);
}

int LabelTextWidth(const juce::Label& label)
{
    return static_cast<int>(std::ceil(label.getFont().getStringWidthFloat(label.getText())));
}

} // namespace plexo
