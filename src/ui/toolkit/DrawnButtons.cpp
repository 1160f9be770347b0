/*
 * Paints small buttons directly from their colour, icon and state fields. Those that react to
 * being held pass their fill through HeldDownColour. ColouredDrawableButton adds a repeating click
 * driven by two timers, started in mouseDown and stopped in mouseUp, and dims itself when it or a
 * parent is disabled. Icons and fill colours are plain fields, so a caller that changes them has
 * to ask for a repaint.
 */
#include "ui/toolkit/DrawnButtons.h"

#include "ui/toolkit/KeyboardFocus.h"

namespace {

constexpr float titleButtonStroke = 2.0f;
constexpr float heldDownFactor = 0.71428573f; // 5/7

/** Whether the component and all its parents are enabled. */
bool IsEnabledWithParents(const juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (!p->isEnabled())
            return false;
    return true;
}

} // namespace

juce::Colour HeldDownColour(juce::Colour c)
{
    // Truncates: 255 becomes 182 and 200 becomes 142.
    const auto shade = [](juce::uint8 v) { return static_cast<juce::uint8>(static_cast<float>(v) * heldDownFactor); };
    return juce::Colour(shade(c.getRed()), shade(c.getGreen()), shade(c.getBlue()), c.getAlpha());
}

// ColouredDrawableButton

ColouredDrawableButton::ColouredDrawableButton(const juce::String& name, juce::Colour plate)
    : plexo::Keyless<juce::DrawableButton>(name, juce::DrawableButton::ImageFitted), plateColour(plate)
{
    setOpaque(true);
}

ColouredDrawableButton::~ColouredDrawableButton()
{
    stopTimer(0);
    stopTimer(1);
}

void ColouredDrawableButton::mouseDown(const juce::MouseEvent& e)
{
    if (autoRepeat)
    {
        // Both timers are cleared first, so each press starts with the full delay and a count of
        // zero.
        stopTimer(0);
        stopTimer(1);
        startTimer(0, startDelayMs);
        repeatCount = 0;
    }
    juce::DrawableButton::mouseDown(e);
}

void ColouredDrawableButton::mouseUp(const juce::MouseEvent& e)
{
    if (autoRepeat)
    {
        stopTimer(0);
        stopTimer(1);
    }
    juce::DrawableButton::mouseUp(e);
}

void ColouredDrawableButton::timerCallback(int timerId)
{
    if (timerId == 0)
    {
        // Timer 0 serves once per press and hands over to the repeating timer 1.
        stopTimer(0);
        startTimer(1, repeatMs);
        return;
    }
    if (timerId != 1)
        return;
    // The count is taken before it is raised, so repeats 1 to 10 see 0 to 9. The 11th, about 300 +
    // 11 x 140 = 1840 ms after the press, sees 10 and shortens the interval; the check of the
    // current interval keeps later repeats from restarting the timer.
    const int before = repeatCount++;
    if (before > 9 && getTimerInterval(1) == repeatMs)
        startTimer(1, fastRepeatMs);
    triggerClick();
}

void ColouredDrawableButton::enablementChanged()
{
    // JUCE also makes this call when a parent's state changes, hence the look at the whole chain.
    // Disabled shows at about half opacity.
    const float alpha = IsEnabledWithParents(*this) ? 1.0f : 128.0f / 255.0f;
    if (!juce::approximatelyEqual(getAlpha(), alpha))
    {
        setAlpha(alpha);
        repaint();
    }
    juce::DrawableButton::enablementChanged();
}

void ColouredDrawableButton::resized()
{
    juce::DrawableButton::resized();
    const int n = juce::roundToInt(static_cast<float>(std::max(getWidth(), getHeight())) * edgeIndentFactor);
    // setEdgeIndent calls resized again; the comparison with the current indent ends that second
    // pass.
    if (n > 0 && n != getEdgeIndent())
    {
        setEdgeIndent(n); // repaints and lays the image out again
    }
}

void ColouredDrawableButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(backgroundColour);
    g.fillRect(-1.0f, -1.0f, w + 2.0f, h + 2.0f);

    const float r = 0.08f * h;
    if (!plateColour.isTransparent())
    {
        g.setColour(plateColour);
        g.fillRoundedRectangle(0.0f, 0.0f, w, h, r);
    }
    // A transparent offColour turns the fill off in both toggle states, whatever onColour holds.
    if (!offColour.isTransparent())
    {
        auto fill = getToggleState() ? onColour : offColour;
        g.setColour(down ? HeldDownColour(fill) : fill);
        if (shape == 0)
            g.fillRoundedRectangle(1.0f, 1.0f, std::max(w - 2.0f, 0.0f), std::max(h - 2.0f, 0.0f), r);
        else if (shape == 1)
            g.fillEllipse(0.0f, 0.0f, w, h);
    }
}

// SetButtonImages

void SetButtonImages(juce::DrawableButton& button, std::unique_ptr<juce::Drawable>& normal,
                     std::unique_ptr<juce::Drawable>& on, juce::Colour normalColour, juce::Colour onColour,
                     juce::Colour downColour)
{
    jassert(normal != nullptr);
    if (normal == nullptr)
        return;
    const juce::Colour black(0xFF000000u);
    // The copy has to be made before normal is recoloured, as afterwards its black may be gone and
    // downColour would have nothing to replace.
    auto down = normal->createCopy();
    if (downColour.getAlpha() != 0)
        down->replaceColour(black, downColour);
    if (normalColour.getAlpha() != 0)
        normal->replaceColour(black, normalColour);
    if (on != nullptr && onColour.getAlpha() != 0)
        on->replaceColour(black, onColour);
    // The button makes its own copies, so the caller keeps normal and on, and down can go at the
    // end of this scope.
    button.setImages(normal.get(), normal.get(), down.get(), normal.get(), on.get(), on.get(), down.get(), on.get());
}

// ChannelButton

ChannelButton::ChannelButton(int size) : plexo::Keyless<juce::Button>(juce::String()), iconSize(size)
{
    setOpaque(true);
    // The painted tile is cached as an image and reused until the button is repainted, so a
    // changed colour or icon shows only then.
    setBufferedToImage(true);
}

void ChannelButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const int w = getWidth();
    const int h = getHeight();
    const float r = 0.1f * static_cast<float>(h);
    if (!backgroundColour.isTransparent())
        g.fillAll(backgroundColour);

    juce::Rectangle<float> fill(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    if (!outlineColour.isTransparent())
    {
        g.setColour(outlineColour);
        g.fillRoundedRectangle(fill, r);
        // The rim is what this smaller tile leaves uncovered: 40 x 40 is filled with
        // outlineColour, then 36 x 36 with fillColour on top.
        fill = {2.0f, 2.0f, static_cast<float>(std::max(w - 4, 0)), static_cast<float>(std::max(h - 4, 0))};
    }
    g.setColour(down ? HeldDownColour(fillColour) : fillColour);
    g.fillRoundedRectangle(fill, r);

    if (icon != nullptr)
        icon->drawWithin(g, juce::Rectangle<int>((w - iconSize) / 2, (h - iconSize) / 2, iconSize, iconSize).toFloat(),
                         juce::RectanglePlacement::centred, 1.0f);
}

// ClearButton

ClearButton::ClearButton() : plexo::Keyless<juce::Button>(juce::String())
{
    colourConnection = colour.Changed.connect([this](const juce::Colour&) { repaint(); });
}

void ClearButton::paintButton(juce::Graphics& g, bool, bool down)
{
    const auto c = down ? HeldDownColour(colour.Get()) : colour.Get();
    g.setColour(c.withAlpha(static_cast<juce::uint8>(0xCC)));
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    // One length serves as inset and stroke width: a height of 20 gives 4. Both strokes go into
    // one path so that the translucent crossing is filled once and looks no denser.
    const float t = 0.2f * h;
    juce::Path cross;
    cross.addLineSegment({t, t, w - t, h - t}, t);
    cross.addLineSegment({w - t, t, t, h - t}, t);
    g.fillPath(cross);
}

// InfoButton

InfoButton::InfoButton() : plexo::Keyless<juce::Button>(juce::String()) {}

void InfoButton::paintButton(juce::Graphics& g, bool, bool)
{
    if (icon != nullptr)
        icon->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

// CircledButton

CircledButton::CircledButton() : plexo::Keyless<juce::Button>(juce::String()) {}

void CircledButton::paintButton(juce::Graphics& g, bool, bool)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(getToggleState() ? juce::Colour(0xFFFFFFFFu) : juce::Colour(0xFF000000u));
    g.drawEllipse(juce::Rectangle<int>(1, 1, std::max(w - 2, 0), std::max(h - 2, 0)).toFloat(), 2.0f);
    g.setColour(juce::Colour(0xFF404243u));
    g.drawEllipse(juce::Rectangle<int>(3, 3, std::max(w - 6, 0), std::max(h - 6, 0)).toFloat(), 1.0f);
    if (icon != nullptr)
        icon->drawWithin(g,
                         juce::Rectangle<int>(iconOffset.first + 9, iconOffset.second + 9, std::max(w - 18, 0),
                                              std::max(h - 18, 0))
                             .toFloat(),
                         juce::RectanglePlacement::centred, 1.0f);
}

// Title-bar buttons

CloseButton::CloseButton() : plexo::Keyless<juce::Button>(juce::String())
{
    setOpaque(false);
}

void CloseButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(juce::Colours::white);
    g.drawLine(2.0f, 2.0f, w - 2.0f, h - 2.0f, titleButtonStroke);
    g.drawLine(w - 2.0f, 2.0f, 2.0f, h - 2.0f, titleButtonStroke);
}

MinimiseButton::MinimiseButton() : plexo::Keyless<juce::Button>(juce::String())
{
    setOpaque(false);
}

void MinimiseButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto w = static_cast<float>(getWidth());
    // For a height of 12 the stroke centre is 9.5, covering 8.5 to 10.5.
    const auto y = static_cast<float>(getHeight()) - 2.5f;
    g.setColour(juce::Colours::white);
    g.drawLine(0.0f, y, w - 2.0f, y, titleButtonStroke);
}
