#pragma once
// The fade panel of the pad editor's Mixer page and its fade-time control.

#include "ui/pads/MixerPadPanel.h"

#include "core/Signals.h"
#include "ui/toolkit/ToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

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

/** Fade-out and fade-in times and whether the host is left out of the fade. */
class MixerPadPanel::FadeInOutPanel : public juce::Component, public juce::Slider::Listener
{
public:
    explicit FadeInOutPanel(TaloPlexoKadraPads& pads);
    ~FadeInOutPanel() override;

    void resized() override;
    void sliderValueChanged(juce::Slider* slider) override;

    void OnPadBeingEditedChanged(const std::int32_t& index);

    TaloPlexoKadraPads& pads;
    std::unique_ptr<juce::Drawable> fadeGraphic;
    FadeControl fadeOutControl;
    juce::Label fadeOutUnit;
    FadeControl fadeInControl;
    juce::Label fadeInUnit;
    plexo::ToggleButton excludeHostSwitch;
    juce::TextEditor excludeHostText;

private:
    sigslot::scoped_connection fadeInConnection, fadeOutConnection, excludeHostConnection;
    sigslot::scoped_connection editedConnection, switchConnection;
};
