#pragma once
// The knob of the effect plates: a rotary slider that turns with the pointer hidden and puts the pointer back
// where the press began.

#include "core/Property.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <optional>

class EffectRotary : public juce::Slider
{
public:
    EffectRotary();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    /** Where the pointer was on the screen when the knob was pressed. */
    juce::Point<int> PressPosition() const noexcept { return pressPosition; }

private:
    juce::Point<int> pressPosition;
};

namespace plexo {

constexpr float pi = juce::MathConstants<float>::pi;

/** Rotary angles, range and listener of a plate's knob, made a visible child of the plate. */
void SetUpKnob(juce::Component& plate, juce::Slider::Listener& listener, EffectRotary& knob, juce::LookAndFeel* look,
               float startAngle, float endAngle, double minimum, double maximum, double interval);

/** A parameter's value turned into a knob position; none leaves the knob where it is. */
using KnobLaw = std::optional<double> (*)(float);

/** Moves the knob to the position, which the knob snaps to its nearest place, with asynchronous notification:
    when the knob moves, the plate's listener then writes the value of the place it shows back to the
    parameter, so that what plays is what the knob shows. A knob that stays where it is writes nothing. */
void ShowOnKnob(juce::Slider& knob, std::optional<double> position);

/** Shows the parameter on the knob now and after every change; the connection lives as long as the caller keeps it. */
[[nodiscard]] sigslot::scoped_connection ShowParameterOnKnob(Property<float>& parameter, juce::Slider& knob,
                                                             KnobLaw law);

/** A knob and the parameter that a turn of it writes, through the knob's law. */
struct KnobWrite
{
    const juce::Slider* knob;
    Property<float>* parameter;
    float (*law)(double position);
};

/** Writes the law's value of the knob that moved to its parameter, unless the parameter holds that value
    already up to the rounding of the knob's steps; other sliders are ignored. */
void WriteFromKnob(const juce::Slider* moved, std::initializer_list<KnobWrite> knobs);

/** Takes the look-and-feels off the knobs, before the plate's members (and its look-and-feels) go. */
void ReleaseKnobLooks(std::initializer_list<juce::Slider*> knobs);

/** A plate's printed text: brand font, regular weight, at the pixel height, not editable, visible in the parent. */
void DressLabel(juce::Component& parent, juce::Label& label, const juce::String& text, float height,
                juce::Colour colour, juce::Justification justification = juce::Justification::centred);

/** Width of a label's text in its own font, rounded up. */
int LabelTextWidth(const juce::Label& label);

} // namespace plexo
