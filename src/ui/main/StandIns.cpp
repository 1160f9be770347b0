/*
 * Draws a component's own name, centred in its bounds, so the name given to the constructor is the
 * text shown.
 */
#include "ui/main/StandIns.h"

#include "ui/mixer/Strip.h"
#include "ui/toolkit/BrandFonts.h"

namespace plexo::standin {

NamedView::NamedView(const juce::String& name) : juce::Component(name) {}

void NamedView::paint(juce::Graphics& g)
{
    g.setColour(GetUIColour(14));
    g.setFont(GetFont(0, 16.0f));
    g.drawText(getName(), getLocalBounds(), juce::Justification::centred);
}

} // namespace plexo::standin
