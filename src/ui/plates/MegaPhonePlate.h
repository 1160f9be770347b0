#pragma once
// The megaphone's plate: a warm amber panel with the megaphone picture, an intensity knob of ten places on a
// light column, and a round power button with a lamp.

#include "audio/dsp/KadraEffectsParameters.h"
#include "ui/plates/EffectRotary.h"
#include "ui/plates/PlatePowerButton.h"
#include "ui/plates/ReverbLookAndFeel.h"

#include <array>
#include <memory>

/** The megaphone's knob: a fluted black cap with a white pointer bar. */
class MegaPhoneLookAndFeel : public TurningImageLookAndFeel
{
public:
    MegaPhoneLookAndFeel();
};

class MegaPhonePlate : public juce::Component, public juce::Slider::Listener
{
public:
    /** A dark round button under a lamp that is lit while the megaphone is on. */
    class PowerButton : public PlatePowerButton
    {
    public:
        explicit PowerButton(Property<bool>& on);
        void resized() override;
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

        juce::Rectangle<float> disc, lamp;
    };

    MegaPhonePlate();
    ~MegaPhonePlate() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

    DistortionInfo distortion;

    // Laid out by resized().
    juce::Rectangle<int> knobColumn, pictureArea, titleArea;
    juce::Label intensityLabel, powerLabel;
    EffectRotary knob;
    std::array<juce::Path, 10> scaleDots;
    std::array<juce::Label, 10> scaleLabels;
    std::unique_ptr<PowerButton> powerButton;

private:
    std::unique_ptr<juce::Drawable> picture, titleArt;
    juce::ColourGradient background;
    std::unique_ptr<MegaPhoneLookAndFeel> look;
    sigslot::scoped_connection intensityShown;
};
