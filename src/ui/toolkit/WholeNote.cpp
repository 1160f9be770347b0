/*
 * Draws word-wrapped text and tells how high it will be; measuring and painting both go through
 * Layout, so the told height fits what is drawn as long as the width is the same.
 */
#include "ui/toolkit/WholeNote.h"

#include <cmath>

namespace plexo {

WholeNote::WholeNote()
{
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
}

void WholeNote::SetText(const juce::String& newText)
{
    text = newText;
    repaint();
}

void WholeNote::SetColour(juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void WholeNote::SetFont(const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

juce::TextLayout WholeNote::Layout(float width) const
{
    juce::AttributedString attributed;
    attributed.setWordWrap(juce::AttributedString::byWord);
    attributed.setJustification(juce::Justification::topLeft);
    attributed.append(text, font, colour);
    juce::TextLayout layout;
    layout.createLayout(attributed, std::max(width, 1.0f));
    return layout;
}

int WholeNote::HeightFor(int width) const
{
    if (text.isEmpty())
        return 0;
    // Rounded up so that the last line keeps its lower edge: a layout 31.2 high gives 32, not 31.
    return static_cast<int>(std::ceil(Layout(static_cast<float>(width)).getHeight()));
}

void WholeNote::paint(juce::Graphics& g)
{
    Layout(static_cast<float>(getWidth())).draw(g, getLocalBounds().toFloat());
}

} // namespace plexo
