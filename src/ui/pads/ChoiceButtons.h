#pragma once
// The look of a choice between two text buttons on the pad editor's pages (Beep Tone / Custom,
// Default / Custom).

#include <juce_gui_basics/juce_gui_basics.h>

/** The chosen button white with black text, the other dark grey (0xff2d2d2d) with white text. */
inline void ShowChosenButton(juce::TextButton& chosen, juce::TextButton& other)
{
    chosen.setColour(juce::TextButton::buttonColourId, juce::Colour(0xffffffffu));
    chosen.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff000000u));
    chosen.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff000000u));
    other.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2d2d2du));
    other.setColour(juce::TextButton::textColourOnId, juce::Colour(0xffffffffu));
    other.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffffffffu));
}
