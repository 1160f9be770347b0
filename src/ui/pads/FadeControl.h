#pragma once
// The fade-time control of the pad editor's Mixer page.

#include <juce_gui_basics/juce_gui_basics.h>

/** A fade time in seconds, 0 to 3 in steps of 0.03: a knob without a knob, dragged up/down or sideways. The
    pointer hides while it is held and returns to where the press began. */
class FadeControl : public juce::Slider
{
public:
    explicit FadeControl(const juce::String& title);

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    /** The stored seconds as the control can show them: limited to 0-3, NaN gives 0. */
    static double ShownValue(float seconds) noexcept;

    juce::String title;
    juce::Point<int> pressPosition;
};
