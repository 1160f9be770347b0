#pragma once
// The look of a choice between text buttons on the pad editor's pages (Beep Tone / Custom, Default / Custom,
// Momentary / Latching).

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button's fill, and its text colour whether on or off. */
inline void SetTextButtonColours(juce::TextButton& button, juce::Colour fill, juce::Colour text)
{
    button.setColour(juce::TextButton::buttonColourId, fill);
    button.setColour(juce::TextButton::textColourOffId, text);
    button.setColour(juce::TextButton::textColourOnId, text);
}

/** The chosen button white with black text, the other dark grey (0xff2d2d2d) with white text. */
inline void ShowChosenButton(juce::TextButton& chosen, juce::TextButton& other)
{
    SetTextButtonColours(chosen, juce::Colour(0xffffffffu), juce::Colour(0xff000000u));
    SetTextButtonColours(other, juce::Colour(0xff2d2d2du), juce::Colour(0xffffffffu));
}
