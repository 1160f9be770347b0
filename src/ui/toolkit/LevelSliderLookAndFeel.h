#pragma once
// The look of the mixer strips' level faders: a hair-line track, a light grey rounded cap with a face in
// the slider's thumb colour (a red gradient on request), and a value box in the brand font.

#include "core/Property.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LevelSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LevelSliderLookAndFeel() = default;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                    juce::Slider&) override;
    void drawLinearSliderThumb(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
    int getSliderThumbRadius(juce::Slider&) override;
    juce::Label* createSliderTextBox(juce::Slider&) override;

    /** The cap's face is a red gradient when true. Read at every paint: repaint the fader after setting it. */
    Property<bool> redThumb{false};

    /** A face colour while the fader is dragged: each channel v becomes 255 - (255 - v) * 5/7. */
    static juce::Colour Lightened(juce::Colour c);
};
