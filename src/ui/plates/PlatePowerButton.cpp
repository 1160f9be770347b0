/*
 * Keeps a plate's power control in step with its property. A click writes nothing but the
 * property; the property's Changed signal then updates the control, so clicks and changes from
 * elsewhere take the same path.
 */
#include "ui/plates/PlatePowerButton.h"

#include "ui/plates/PlateArtwork.h"

PlatePowerButton::PlatePowerButton(Property<bool>& on) : plexo::Keyless<juce::Button>(juce::String()), on(on)
{
    onClick = [this] { this->on.Set(!this->on.Get()); };
    onChanged = on.Changed.connect([this](const bool& value) { OnStateChanged(value); });
}

void PlatePowerButton::OnStateChanged(bool)
{
    // A subclass may place parts by state, as the pitch plate's thumb is; a repaint alone would
    // show the old place.
    resized();
    repaint();
}

LeverSwitch::LeverSwitch(Property<bool>& on) : PlatePowerButton(on), nut(plexo::MakePlateArt(plexo::PlateArt::nut))
{
    MakeLever();
}

void LeverSwitch::MakeLever()
{
    lever = plexo::MakePlateArt(IsOn() ? plexo::PlateArt::leverUp : plexo::PlateArt::leverDown);
}

void LeverSwitch::OnStateChanged(bool)
{
    // No new layout is needed, since LeverArea() chooses between two ready places while painting.
    MakeLever();
    repaint();
}

void LeverSwitch::resized()
{
    // At 40 x 105 the strips take 12 each and the middle 81; the lever's places are 35 high,
    // starting at 17 for on and 52 for off.
    const int w = getWidth(), h = getHeight();
    const int t = juce::jmin(h, 12);
    const int b = juce::jmin(h - t, 12);
    const int m = h - t - b;
    topStrip = { 0, 0, w, t };
    bottomStrip = { 0, h - b, w, b };
    middle = { 0, t, w, m };
    onPlace = { 0, t + 5, w, juce::jmax(0, m / 2 - 5) };
    offPlace = { 0, t + m / 2, w, juce::jmax(0, m / 2 - 5) };
}

void LeverSwitch::paintButton(juce::Graphics& g, bool, bool)
{
    const auto placement = juce::RectanglePlacement::centred;
    if (nut != nullptr)
        nut->drawWithin(g, middle.toFloat(), placement, 1.0f);
    if (lever != nullptr)
        lever->drawWithin(g, LeverArea().toFloat(), placement, 1.0f);
}
