#pragma once
// A plain fill in one colour: a background, a dimming overlay or a shade. Recoloured through its colour
// property; an unchanged colour repaints nothing.

#include "core/Property.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FillComponent : public juce::Component
{
public:
    /** shape: 0 rectangle, 1 rounded rectangle (corner size cornerSize), 2 ellipse; others draw nothing. */
    FillComponent(juce::Colour colour, int shape, float cornerSize);
    ~FillComponent() override;

    void OnColourChanged(const juce::Colour& newColour);
    void paint(juce::Graphics& g) override;

    Property<juce::Colour> colour;
    int shape = 0;
    float cornerSize = 0.0f;
    /** The inset on every side. */
    int margin = 0;

private:
    sigslot::scoped_connection colourConnection;
};
