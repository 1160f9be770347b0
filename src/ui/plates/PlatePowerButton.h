#pragma once
// The power control of an effect plate: a button over the effect's `on` property. A click flips the property;
// the control shows the property, whoever changes it, and never uses the button's own toggle state.

#include "core/Property.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PlatePowerButton : public plexo::Keyless<juce::Button>
{
public:
    explicit PlatePowerButton(Property<bool>& on);

    bool IsOn() const noexcept { return on.Get(); }

protected:
    /** The property changed: by default lays the control out again and repaints. */
    virtual void OnStateChanged(bool newValue);

    Property<bool>& on;

private:
    sigslot::scoped_connection onChanged;
};

/** The lever switch of the echo and robot plates, 40 x 105: a hexagonal nut with a bat lever up (on) or
    down (off), the on and off marks in 12-px strips above and below. */
class LeverSwitch : public PlatePowerButton
{
public:
    explicit LeverSwitch(Property<bool>& on);

    void resized() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    juce::Rectangle<int> TopStrip() const noexcept { return topStrip; }
    juce::Rectangle<int> BottomStrip() const noexcept { return bottomStrip; }
    juce::Rectangle<int> LeverArea() const noexcept { return IsOn() ? onPlace : offPlace; }
    juce::Rectangle<int> NutArea() const noexcept { return middle; }

protected:
    void OnStateChanged(bool newValue) override;

private:
    void MakeLever();

    juce::Rectangle<int> topStrip, bottomStrip, middle, onPlace, offPlace;
    std::unique_ptr<juce::Drawable> nut, lever;
};
