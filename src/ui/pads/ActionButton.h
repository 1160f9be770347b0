#pragma once
// One action tile of the pad editor's Mixer page.

#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** One action tile: icon above the action's name, light while chosen. */
class ActionButton : public plexo::Keyless<juce::Button>
{
public:
    explicit ActionButton(int action);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    const int action;
    std::unique_ptr<juce::Drawable> offIcon;
    std::unique_ptr<juce::Drawable> onIcon;
    juce::String title;
};
