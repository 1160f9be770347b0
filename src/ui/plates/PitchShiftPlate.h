#pragma once
// The pitch shift's plate: a dark grey panel with a title strip, a slide switch, coarse and fine knobs on the one
// semitones value, and the value in a display ("+7.0").

#include "audio/dsp/KadraEffectsParameters.h"
#include "ui/plates/EffectRotary.h"
#include "ui/plates/PlatePowerButton.h"
#include "ui/plates/ReverbLookAndFeel.h"

#include <memory>

/** The pitch knobs: the fluted cap without a pointer bar. */
class PitchShiftLookAndFeel : public TurningImageLookAndFeel
{
public:
    PitchShiftLookAndFeel();
};

class PitchShiftPlate : public juce::Component, public juce::Slider::Listener
{
public:
    /** A vertical slide switch with ON and OFF beside the thumb's two places. */
    class PowerSwitch : public PlatePowerButton
    {
    public:
        explicit PowerSwitch(Property<bool>& on);
        void resized() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        juce::Rectangle<float> track, thumb;
        juce::Label onLabel, offLabel;
    };

    PitchShiftPlate();
    ~PitchShiftPlate() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void OnSemitonesChanged(float value);

    /** The display's text for a semitones value: one decimal, "+" for values not below 0. */
    static juce::String SemitonesText(float value);

    PitchShiftInfo pitchShift;

    // Laid out by resized().
    juce::Rectangle<int> titleImage, titleStrip, coarsePanel, finePanel, valuePanel;
    juce::Label coarseLabel, fineLabel, semitonesLabel, valueLabel;
    EffectRotary coarseKnob, fineKnob;
    std::unique_ptr<PowerSwitch> powerSwitch;

private:
    std::unique_ptr<juce::Drawable> titleArt;
    std::unique_ptr<PitchShiftLookAndFeel> look;
    sigslot::scoped_connection semitonesChanged;
};
