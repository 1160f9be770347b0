#pragma once
// The round on/off switch of the details pages, the processing panels and the pads views. A click never
// changes its state: the owner mirrors a model value into it. In mode 0 a press held for half a second is a
// long press instead of a click.

#include "core/Signals.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace plexo {

/** The round switch plate: background, a 3-pixel ring in the given colour, the grey rim and the dark face. */
void PaintSwitchPlate(juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour background, juce::Colour ring);

class ToggleButton : public plexo::Keyless<juce::Button>, public juce::Timer
{
public:
    static constexpr int kLongPressMs = 500;

    ToggleButton(juce::uint32 onColour, juce::uint32 offColour, std::unique_ptr<juce::Drawable> icon = nullptr);
    ~ToggleButton() override;

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void timerCallback() override;

    /** Every mouse-up that ends a press, unless that press was a long press. */
    sigslot::signal_st<> clicked;
    sigslot::signal_st<> longPressed;
    const juce::Colour onColour;
    const juce::Colour offColour;
    const juce::Colour backgroundColour { 0xff171717u };
    std::unique_ptr<juce::Drawable> icon;
    int iconInset = 0;
    /** 1: clicks only; 0: a press held kLongPressMs is a long press. */
    int mode = 1;
    bool held = false;
    bool pressed = false;
};

} // namespace plexo
