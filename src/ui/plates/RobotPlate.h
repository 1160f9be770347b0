#pragma once
// The robot voice's plate: the front of an old radio with two speaker grilles, a three-place selector knob with
// a robot picture at each place, and a lever switch.

#include "audio/dsp/KadraEffectsParameters.h"
#include "ui/plates/EffectRotary.h"
#include "ui/plates/PlatePowerButton.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <array>
#include <memory>

/** The selector: a dark well, a silver disc and a pointer that stands only at the three places. */
class RobotLookAndFeel : public juce::LookAndFeel_V4
{
public:
    RobotLookAndFeel();

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** The angle snapped to the start, the middle or the end of the travel (angles outside stay). */
    static float SnappedAngle(float angle, float start, float end) noexcept;

private:
    std::unique_ptr<juce::Drawable> disc, cap;
};

class RobotPlate : public juce::Component, public juce::Slider::Listener
{
public:
    /** A picture of one robot voice; a click selects the voice, and the selected one glows amber. */
    class RobotTypeButton : public plexo::Keyless<juce::Button>
    {
    public:
        RobotTypeButton(float value, Property<float>& mix);

        void resized() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
        void OnTypeChanged(float newMix);

        bool IsSelected() const noexcept { return selected; }
        juce::Rectangle<int> IconArea() const noexcept { return iconArea; }

    private:
        Property<float>& mix;
        std::unique_ptr<juce::Drawable> icon;
        float value;
        juce::Rectangle<int> iconArea;
        juce::Point<int> iconBox;
        bool selected = false;
        sigslot::scoped_connection mixChanged;
    };

    /** The lever switch with a bar (on) and a ring (off) printed above and below it. */
    class PowerSwitch : public LeverSwitch
    {
    public:
        explicit PowerSwitch(Property<bool>& on);
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    private:
        std::unique_ptr<juce::Drawable> bar, ring;
    };

    RobotPlate();
    ~RobotPlate() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

    RobotInfo robot;

    // Laid out by resized().
    juce::Path slat, bevelTop, bevelBottom, dot;
    juce::Point<int> knobCentre;
    EffectRotary knob;
    std::array<std::unique_ptr<RobotTypeButton>, 3> typeButtons;
    juce::Rectangle<int> title;
    std::unique_ptr<PowerSwitch> powerSwitch;

private:
    std::unique_ptr<RobotLookAndFeel> look;
    std::unique_ptr<juce::Drawable> titleArt;
    sigslot::scoped_connection mixShown;
};
