#pragma once
// The knob of the processing panels: a rotary slider kept in step, both ways, with a float property that holds
// the parameter in its own unit. It draws a disc with a value arc, shows the parameter's name and value text
// beside or under the knob, and hides the pointer while dragging, putting it back where the press began.

#include "core/Property.h"
#include "core/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ParameterRotary : public juce::Slider
{
public:
    /** layout 0 puts the labels right of the knob, 1 under it; any other value lays them over the knob. */
    ParameterRotary(const juce::String& name, const juce::String& unit, int layout, float minimum, float maximum);
    ~ParameterRotary() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void valueChanged() override;

    /** Parameter value -> slider position 0..1 (linear; 0 when the bounds are equal). */
    virtual float ValueToProportion(float v) const;
    /** Slider position 0..1 -> parameter value (linear). */
    virtual float ProportionToValue(float p) const;
    /** The value label's text: the value as "%3.1f" followed by the unit. */
    virtual juce::String GetValueText() const;

    /** Moves the knob to a value and refreshes the value text, notifying nobody. Runs on every change of
        value; subclasses whose mapping differs call it once their constructor is done. */
    void OnParameterChanged(float v);

    Property<float> value { 0.0f };
    float minimum;
    float maximum;
    juce::String unit;
    juce::Colour outerColour { 0x00000000 };
    juce::Colour innerColour { 0x00000000 };
    juce::Colour arcColour { 0x00000000 };
    juce::Colour overlayColour { 0x00000000 };
    juce::Label nameLabel;
    juce::Label valueLabel;
    juce::Point<int> dragStartPosition;
    int layout;
    std::unique_ptr<juce::Drawable> icon;

protected:
    /** Draws the discs, the value arc from angle `from` to angle `to` (radians, 0 up, clockwise; either order)
        and the icon, as paint describes. */
    void PaintKnob(juce::Graphics& g, float from, float to);

private:
    sigslot::scoped_connection valueConnection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterRotary)
};

/**
    The panning knob, bounds 0 (left) to 1 (right): its arc starts at the top, the centre, and runs to the
    value's angle on either side. The text is "C" at the centre, else "L" or "R" and how far towards that side,
    as a whole percentage ("L50" is half-way to the left); the unit is not shown.
*/
class PanRotary : public ParameterRotary
{
public:
    PanRotary(const juce::String& name, const juce::String& unit, int layout, float minimum = 0.0f,
              float maximum = 1.0f);
    void paint(juce::Graphics& g) override;
    juce::String GetValueText() const override;
};

/**
    A filter-slope knob in dB per octave: the drag moves it in whole steps of `step` (one filter order) from
    the minimum, never past the maximum; the text is the whole number and " dB/oct" (the unit is not shown).
*/
class SlopeRotary : public ParameterRotary
{
public:
    static constexpr float step = 6.0f;

    SlopeRotary(const juce::String& name, const juce::String& unit, int layout, float minimum, float maximum);
    float ProportionToValue(float p) const override;
    juce::String GetValueText() const override;
};
