#pragma once
// The fade panel of the pad editor's Mixer page.

#include "ui/pads/MixerPadPanel.h"

#include "core/Signals.h"
#include "ui/pads/FadeControl.h"
#include "ui/toolkit/ToggleButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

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
