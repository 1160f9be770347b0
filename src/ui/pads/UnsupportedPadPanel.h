#pragma once
// The pad editor's page for a pad whose function this program cannot edit: says so and offers to clear it.

#include "pads/TaloPlexoKadraPads.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps no state: the pad it clears is the one being edited at the moment of the click. Message thread. */
class UnsupportedPadPanel : public juce::Component
{
public:
    explicit UnsupportedPadPanel(TaloPlexoKadraPads& pads);

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The question under the title, with this application's name. */
    static juce::String QuestionText();

    TaloPlexoKadraPads& pads;
    plexo::Keyless<juce::TextButton> clearButton;
};
