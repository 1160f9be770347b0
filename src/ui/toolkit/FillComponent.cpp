/*
 * Paints one shape in a single colour inside an even margin; a new colour asks for its own
 * repaint, while shape, cornerSize and margin show their new value at the next one.
 */
#include "ui/toolkit/FillComponent.h"

FillComponent::FillComponent(juce::Colour c, int s, float corner) : colour(c), shape(s), cornerSize(corner)
{
    colourConnection = colour.Changed.connect(&FillComponent::OnColourChanged, this);
}

FillComponent::~FillComponent() = default;

void FillComponent::OnColourChanged(const juce::Colour&)
{
    repaint();
}

void FillComponent::paint(juce::Graphics& g)
{
    const int m = margin;
    // A margin over half the size is clamped to an empty area and paints nothing.
    const juce::Rectangle<int> area(m, m, std::max(getWidth() - 2 * m, 0), std::max(getHeight() - 2 * m, 0));
    if (area.isEmpty())
        return;
    g.setColour(colour.Get());
    switch (shape)
    {
        case 0: g.fillRect(area); break;
        case 1: g.fillRoundedRectangle(area.toFloat(), cornerSize); break;
        case 2: g.fillEllipse(area.toFloat()); break;
        default: break;
    }
}
