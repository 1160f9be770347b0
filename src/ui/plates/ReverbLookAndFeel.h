#pragma once
// The silver knobs of the reverb plate (and of the echo plate's cut-off knobs): the knob image turned by the
// value, with a white pointer line from the rim towards the centre.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ReverbLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Kind 0: the 62 x 63 knob with a 13.1 x 2.1 pointer; 1 and 2: the 98 x 97 knob with pointers of
        17.56 x 2.81 and 23.79 x 3.81; any other kind draws neither image nor pointer. */
    explicit ReverbLookAndFeel(int kind);

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    std::unique_ptr<juce::Drawable> knob;
    float pointerLength = 0.0f, pointerThickness = 0.0f;
};

/** A knob drawn as one image turned by the value, filling the knob square; nothing else. */
class TurningImageLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit TurningImageLookAndFeel(std::unique_ptr<juce::Drawable> knobImage);

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    std::unique_ptr<juce::Drawable> knob;
};

namespace plexo {

/** The knob square of drawRotarySlider's bounds: side min(width, height), centred. */
juce::Rectangle<float> KnobSquare(int x, int y, int width, int height);

/** The pointer angle of a slider position. */
inline float KnobAngle(float position, float start, float end) noexcept { return start + position * (end - start); }

} // namespace plexo
