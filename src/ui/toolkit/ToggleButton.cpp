/*
 * Turns the mouse events of a press into one of two signals and paints the switch. In mode 0
 * mouseDown starts the timer, timerCallback marks the press as held and sends longPressed, and
 * mouseUp reads that mark to decide whether to send clicked. The toggle state is only read, for
 * the colour of the ring.
 */
#include "ui/toolkit/ToggleButton.h"

#include <algorithm>

namespace plexo {

ToggleButton::ToggleButton(juce::uint32 on, juce::uint32 off, std::unique_ptr<juce::Drawable> icon_)
    : plexo::Keyless<juce::Button>(juce::String()), onColour(on), offColour(off), icon(std::move(icon_))
{
    setOpaque(true);
}

void PaintSwitchPlate(juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour background, juce::Colour ring)
{
    const float w = float(bounds.getWidth());
    const float h = float(bounds.getHeight());
    g.fillAll(background);
    g.setColour(ring);
    g.fillEllipse(0.0f, 0.0f, w, h);
    g.setColour(juce::Colour(0xff414141u));
    g.fillEllipse(3.0f, 3.0f, std::max(w - 6.0f, 0.0f), std::max(h - 6.0f, 0.0f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2d2d2du), 0.0f, 4.0f, juce::Colour(0xff424242u), 0.0f,
                                           h - 4.0f, false));
    g.fillEllipse(4.0f, 4.0f, std::max(w - 8.0f, 0.0f), std::max(h - 8.0f, 0.0f));
}

ToggleButton::~ToggleButton() { stopTimer(); }

void ToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    PaintSwitchPlate(g, getLocalBounds(), backgroundColour, getToggleState() ? onColour : offColour);
    if (icon != nullptr)
    {
        const int i = iconInset;
        // The 4 pixels match the inset of the dark face: a 40 by 40 button with iconInset 2 gives
        // 6, 6, 28, 28.
        const juce::Rectangle<int> area(4 + i, 4 + i, std::max(getWidth() - 8 - 2 * i, 0),
                                        std::max(getHeight() - 8 - 2 * i, 0));
        icon->drawWithin(g, area.toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
}

void ToggleButton::mouseDown(const juce::MouseEvent& e)
{
    juce::Button::mouseDown(e);
    if (!isEnabled())
        return;
    if (mode == 0)
    {
        held = false;
        startTimer(kLongPressMs);
    }
    pressed = true;
}

void ToggleButton::timerCallback()
{
    // JUCE timers repeat, so this makes it a single shot.
    stopTimer();
    if (pressed && !held)
    {
        held = true;
        longPressed();
    }
}

void ToggleButton::mouseUp(const juce::MouseEvent& e)
{
    juce::Button::mouseUp(e);
    if (!pressed)
        return;
    if (mode == 0)
        stopTimer();
    // Mode 1 must not look at held, which only a mode 0 press resets.
    if (mode == 1 || !held)
        clicked();
    pressed = false;
}

} // namespace plexo
