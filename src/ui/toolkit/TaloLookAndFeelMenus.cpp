// TaloLookAndFeel: popup menus, scroll bars and tooltips.

#include "core/ShownText.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/PopupTraces.h"
#include "ui/toolkit/TaloLookAndFeel.h"

#include <cmath>

namespace {

constexpr float tooltipMaxWidth = 250.0f;
const juce::Colour tooltipBackground(0xFF535353u);
const juce::Colour tooltipText(0xFFD9D9D9u);

} // namespace

void TaloLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                    bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    g.setColour(bar.findColour(juce::ScrollBar::backgroundColourId));
    g.fillRoundedRectangle(juce::Rectangle<int>(x, y, width, height).toFloat(), 3.0f);

    // thumbStart runs along the bar's long axis and is already a component coordinate, so it
    // replaces x or y and is not added to it. A vertical bar 10 wide with thumbStart 40 and
    // thumbSize 30 gives 0, 40, 10, 30, and reduced(1) leaves 1, 41, 8, 28.
    const auto thumb = vertical ? juce::Rectangle<int>(x, thumbStart, width, thumbSize)
                                : juce::Rectangle<int>(thumbStart, y, thumbSize, height);
    g.setColour(bar.findColour(juce::ScrollBar::thumbColourId));
    g.fillRoundedRectangle(thumb.reduced(1).toFloat(), 3.0f);
}

void TaloLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    const auto background = findColour(juce::PopupMenu::backgroundColourId);
    if (!background.isTransparent())
        g.fillAll(background);
}

void TaloLookAndFeel::preparePopupMenuWindow(juce::Component& newWindow)
{
    plexo::RepaintBeneathWhenGone(newWindow);
}

void TaloLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // The line takes the middle pixel row: a height of 3 gives 3 * 0.5 - 0.5 = 1, the second
        // of three rows. With a height of 0 both k and the line's own height come out as 0, so
        // nothing is drawn outside the area.
        const int k = juce::jmin(juce::roundToInt(static_cast<float>(area.getHeight()) * 0.5f - 0.5f), area.getHeight());
        // The cast selects the 8-bit overload of withAlpha; a plain int would be ambiguous between
        // that one and the float one. 0x4C is 76 of 255, about 30 per cent.
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(static_cast<juce::uint8>(0x4C)));
        g.fillRect(area.getX(), area.getY() + k, area.getWidth(), juce::jmin(1, area.getHeight() - k));
        return;
    }

    // The colour set in this block stays current for the dot, the arrow, the text and the shortcut
    // below. An item's own colour gives way to the highlight colour, and an inactive item gets no
    // highlight, only half its alpha.
    auto colour = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(1);
    if (isHighlighted && isActive)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(colour.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
    }

    r.reduce(juce::jmin(5, area.getWidth() / 20), 0);
    auto font = getPopupMenuFont();
    // Shrinks the font only where the row is too low for it. A row of 26 leaves 24 after the
    // border, and 24 / 1.3 allows a height of about 18.5.
    const float maxHeight = static_cast<float>(r.getHeight()) / 1.3f;
    if (font.getHeight() > maxHeight)
        font.setHeight(maxHeight);
    g.setFont(font);

    // The slot is cut off even when it stays empty, so that plain and ticked items start their
    // text at the same x. An icon takes the slot before a tick does and adds a gap of half its
    // width.
    const auto iconArea = r.removeFromLeft(juce::roundToInt(maxHeight)).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        r.removeFromLeft(juce::roundToInt(maxHeight * 0.5f));
    }
    else if (isTicked)
    {
        g.fillEllipse(juce::Rectangle<float>(6.0f, 6.0f).withCentre(iconArea.getCentre()));
    }

    if (hasSubMenu)
    {
        // The arrow's strip leaves r before the text is drawn, so long text is cut short instead
        // of running beneath it. An ascent of 15 gives arrowH 9: the strip is 9 wide and the tip
        // lies 5.4 to the right of its edge.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight(static_cast<int>(arrowH));
        const float x = static_cast<float>(strip.getX());
        const float cy = static_cast<float>(r.getCentreY());
        juce::Path arrow;
        arrow.startNewSubPath(x, cy - arrowH * 0.5f);
        arrow.lineTo(x + 0.6f * arrowH, cy);
        arrow.lineTo(x, cy + arrowH * 0.5f);
        g.strokePath(arrow, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    r.removeFromRight(3);
    g.drawText(plexo::ShownText(text), r, juce::Justification::centredLeft, true);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight(font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font TaloLookAndFeel::getPopupMenuFont()
{
    return GetFont(0, 17.0f);
}

void TaloLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int, int& idealWidth,
                                                int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 3;
        return;
    }
    idealHeight = 26;
    // Measures the same converted text that drawPopupMenuItem draws. In a row 26 high and at least
    // 100 wide, the borders, insets, slot and right gap take 12 + 18 + 3 = 33 of the extra 40
    // pixels.
    idealWidth = static_cast<int>(std::ceil(getPopupMenuFont().getStringWidthFloat(plexo::ShownText(text)))) + 40;
}

// getTooltipBounds and drawTooltip both lay the text out here, so the lines break when drawn just
// where they broke when measured.
juce::TextLayout TaloLookAndFeel::LayoutTooltipText(const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::centred);
    s.setWordWrap(juce::AttributedString::byWord);
    s.setLineSpacing(0.0f);
    s.append(text, GetFont(0, 1.0f).withHeight(14.0f), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, tooltipMaxWidth);
    return layout;
}

juce::Rectangle<int> TaloLookAndFeel::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPos,
                                                       juce::Rectangle<int> parentArea)
{
    const auto layout = LayoutTooltipText(tipText, tooltipText);
    const int w = static_cast<int>(layout.getWidth() + 30.0f);
    const int h = static_cast<int>(layout.getHeight() + 15.0f);
    const int centreX = parentArea.getX() + parentArea.getWidth() / 2;
    // Right of the parent's centre the tip goes wholly to the left of the pointer, otherwise it is
    // centred on it. With a parent 1920 wide and a tip 130 wide, a pointer at 1000 gives x 858 and
    // one at 400 gives 335. constrainedWithin then moves a tip that would stick out back inside.
    const int x = screenPos.x > centreX ? screenPos.x - w - 12 : screenPos.x - w / 2;
    const int y = screenPos.y - h - 20;
    return juce::Rectangle<int>(x, y, w, h).constrainedWithin(parentArea);
}

void TaloLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(tooltipBackground);
    LayoutTooltipText(text, tooltipText)
        .draw(g, juce::Rectangle<float>(4.0f, 0.0f, static_cast<float>(juce::jmax(width - 8, 0)),
                                        static_cast<float>(juce::jmax(height, 0))));
}
