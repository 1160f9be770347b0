#pragma once
// Buttons that paint themselves instead of using the look-and-feel's button drawing, and the helper that
// recolours and installs a drawable button's images.
//
// Several of them darken while held: each of red, green and blue is multiplied by 5/7 (alpha unchanged).

#include "core/Property.h"
#include "ui/toolkit/KeyboardFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

/** The held-down shade of a colour: red, green and blue times 5/7, truncated; alpha unchanged. */
juce::Colour HeldDownColour(juce::Colour colour);

/** A vector-image button on a rounded plate with an optional fill, which can repeat its click while held:
    timer 0 waits 300 ms, then timer 1 clicks every 140 ms, every 60 ms from the 11th repeat on. */
class ColouredDrawableButton : public plexo::Keyless<juce::DrawableButton>, public juce::MultiTimer
{
public:
    ColouredDrawableButton(const juce::String& name, juce::Colour plateColour);
    ~ColouredDrawableButton() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void resized() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    void timerCallback(int timerId) override;

    static constexpr int startDelayMs = 300;
    static constexpr int repeatMs = 140;
    static constexpr int fastRepeatMs = 60;

    int repeatCount = 0;
    bool autoRepeat = false;
    float edgeIndentFactor = 0.125f;
    juce::Colour offColour { 0x00000000u };
    juce::Colour onColour { 0x00000000u };
    juce::Colour plateColour;
    juce::Colour backgroundColour { 0x00000000u };
    /** 0 rounded rectangle, 1 ellipse, other values no fill. */
    int shape = 0;
};

/** Recolours black in the images (a colour with alpha 0 leaves its image alone) and installs them: normal,
    over and disabled from normal; down and down-on from a copy of normal recoloured by downColour; the other
    on images from on (which may be empty). */
void SetButtonImages(juce::DrawableButton& button, std::unique_ptr<juce::Drawable>& normal,
                     std::unique_ptr<juce::Drawable>& on, juce::Colour normalColour, juce::Colour onColour,
                     juce::Colour downColour);

/** A rounded coloured tile with a centred icon, and an optional 2-pixel outline rim. */
class ChannelButton : public plexo::Keyless<juce::Button>
{
public:
    explicit ChannelButton(int iconSize);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    std::unique_ptr<juce::Drawable> icon;
    int iconSize;
    juce::Colour fillColour { 0x00000000u };
    juce::Colour backgroundColour { 0x00000000u };
    juce::Colour outlineColour { 0x00000000u };
};

/** A cross in its colour at 80 % alpha. */
class ClearButton : public plexo::Keyless<juce::Button>
{
public:
    ClearButton();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    Property<juce::Colour> colour { juce::Colour(0xFF424242u) };

private:
    sigslot::scoped_connection colourConnection;
};

/** An icon only, fitted into the whole button. */
class InfoButton : public plexo::Keyless<juce::Button>
{
public:
    InfoButton();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    std::unique_ptr<juce::Drawable> icon;
};

/** An icon in a double ring: white outer ring when on, black when off. */
class CircledButton : public plexo::Keyless<juce::Button>
{
public:
    CircledButton();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    std::unique_ptr<juce::Drawable> icon;
    std::pair<int, int> iconOffset { 0, 0 };
};

/** The close button of a window title bar: a white cross of two 2-pixel strokes. Looks the same when
    hovered or pressed. */
class CloseButton : public plexo::Keyless<juce::Button>
{
public:
    CloseButton();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

/** The minimise button of a window title bar: one white 2-pixel stroke along the bottom. Looks the same
    when hovered or pressed. */
class MinimiseButton : public plexo::Keyless<juce::Button>
{
public:
    MinimiseButton();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};
