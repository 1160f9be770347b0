#pragma once
// Buttons that paint themselves instead of using the look-and-feel's button drawing.

#include <juce_gui_basics/juce_gui_basics.h>

/** The close button of a window title bar: a white cross of two 2-pixel strokes. Looks the same when
    hovered or pressed. */
class CloseButton : public juce::Button
{
public:
    CloseButton();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

/** The minimise button of a window title bar: one white 2-pixel stroke along the bottom. Looks the same
    when hovered or pressed. */
class MinimiseButton : public juce::Button
{
public:
    MinimiseButton();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};
