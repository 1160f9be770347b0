#pragma once
// The echo's plate: a rack unit with a brushed-metal header, a lever switch, three large pointer knobs
// (level, delay, decay) and two small silver knobs for the echoes' low and high cut.

#include "audio/dsp/KadraEffectsParameters.h"
#include "ui/plates/EffectRotary.h"
#include "ui/plates/PlatePowerButton.h"
#include "ui/plates/ReverbLookAndFeel.h"

#include <array>
#include <memory>

/** The large pointer knobs of the echo plate: a ring of yellow ticks and the pointer knob turning above it. */
class EchoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EchoLookAndFeel();

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    std::unique_ptr<juce::Drawable> knob;
};

class EchoPlate : public juce::Component, public juce::Slider::Listener
{
public:
    /** The lever switch with ON and OFF printed above and below it. */
    class PowerSwitch : public LeverSwitch
    {
    public:
        explicit PowerSwitch(Property<bool>& on);
        void resized() override;

        juce::Label onLabel, offLabel;
    };

    EchoPlate();
    ~EchoPlate() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

    EchoInfo echo;

    // Read by tests and the effects popover; laid out by resized().
    juce::Rectangle<int> header, body, title;
    std::array<juce::Rectangle<int>, 4> dots;

    std::unique_ptr<PowerSwitch> powerSwitch;
    EffectRotary lowCutKnob, highCutKnob, levelKnob, delayKnob, decayKnob;
    juce::Label levelLabel, delayLabel, decayLabel, lowCutLabel, highCutLabel;
    juce::Label lowCutStartLabel, lowCutEndLabel, highCutStartLabel, highCutEndLabel;

private:
    juce::ColourGradient headerGradient, bodyGradient;
    std::unique_ptr<juce::Drawable> titleArt;
    std::unique_ptr<EchoLookAndFeel> echoLook;
    std::unique_ptr<ReverbLookAndFeel> cutLook;
    sigslot::scoped_connection mixShown, delayShown, decayShown, lowCutShown, highCutShown;
};
