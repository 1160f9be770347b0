#pragma once
// The voice disguise's plate: a speaker grille between the disguise picture and a lever switch in a metal housing
// with a green lamp for on and a red lamp for off.

#include "audio/dsp/KadraEffectsParameters.h"
#include "ui/plates/PlatePowerButton.h"

#include <memory>

class VoiceDisguisePlate : public juce::Component
{
public:
    class PowerSwitch : public PlatePowerButton
    {
    public:
        explicit PowerSwitch(Property<bool>& on);
        void resized() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        juce::Label onLabel, offLabel;
        juce::Path topCap, bottomCap, groove, onLamp, offLamp;
        juce::Rectangle<int> body;
        juce::Rectangle<float> lever;

    private:
        juce::ColourGradient bodyGradient, leverGradient;
    };

    VoiceDisguisePlate();

    void paint(juce::Graphics& g) override;
    void resized() override;

    VoiceDisguiseInfo voiceDisguise;

    // Laid out by resized().
    juce::Rectangle<int> grilleArea, disguiseArea, titleArea;
    std::unique_ptr<PowerSwitch> powerSwitch;

private:
    juce::ColourGradient background;
    std::unique_ptr<juce::Drawable> grille, disguise, titleArt;
};
