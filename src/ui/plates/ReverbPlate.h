#pragma once
// The reverb's plate: a dark blue-grey panel in a light rounded frame, a slide switch, three silver knobs with
// printed end marks and a stepped size selector whose room or hall is spelled out in a display.

#include "audio/dsp/KadraEffectsParameters.h"
#include "ui/plates/EffectRotary.h"
#include "ui/plates/PlatePowerButton.h"
#include "ui/plates/ReverbLookAndFeel.h"

#include <array>
#include <memory>

class ReverbPlate : public juce::Component, public juce::Slider::Listener
{
public:
    /** A vertical slide switch: the thumb in the upper half when on, the lower half when off. */
    class PowerSwitch : public PlatePowerButton
    {
    public:
        explicit PowerSwitch(Property<bool>& on);
        void resized() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        juce::Rectangle<float> thumb;
    };

    ReverbPlate();
    ~ReverbPlate() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

    void OnMixChanged(float value);
    void OnLowCutChanged(float value);
    void OnHighCutChanged(float value);
    void OnModelChanged(float value);

    ReverbInfo reverb;

    juce::Label levelLabel, levelStartLabel, levelEndLabel, lowCutLabel, lowCutStartLabel, lowCutEndLabel,
        highCutLabel, highCutStartLabel, highCutEndLabel, onMarkLabel, offMarkLabel, modelNameLabel, sizeSLabel,
        sizeMLabel, sizeLLabel, sizeXLLabel, sizeXXLLabel;
    EffectRotary levelKnob, lowCutKnob, highCutKnob, modelKnob;

    // Laid out by resized().
    juce::Rectangle<int> frameArea, display, title;
    juce::Point<int> levelCentre, lowCutCentre, highCutCentre, modelCentre;
    std::unique_ptr<PowerSwitch> powerSwitch;
    juce::Path outline;

private:
    std::array<juce::Path, 9> knobMarks; // tick, start hook and end hook of LEVEL, LOW CUT and HIGH CUT
    juce::Path modelMark;
    std::unique_ptr<ReverbLookAndFeel> smallLook, levelLook, modelLook;
    std::unique_ptr<juce::Drawable> titleArt;
    juce::ColourGradient background;
    sigslot::scoped_connection mixChanged, lowCutChanged, highCutChanged, modelChanged;
};
