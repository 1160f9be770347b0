#pragma once
// A note shown whole: its text wraps at its width and is never cut or squeezed; the view that holds it gives
// it the height HeightFor tells (a label draws what fits its box and cuts the rest with "...").

#include <juce_gui_basics/juce_gui_basics.h>

namespace plexo {

class WholeNote : public juce::Component
{
public:
    WholeNote();

    void SetText(const juce::String& text);
    const juce::String& GetText() const { return text; }
    void SetColour(juce::Colour colour);
    void SetFont(const juce::Font& font);

    /** The height the whole text takes at the width, wrapped at word ends (0 for no text). */
    int HeightFor(int width) const;

    void paint(juce::Graphics& g) override;

private:
    juce::TextLayout Layout(float width) const;

    juce::String text;
    juce::Colour colour { juce::Colours::white };
    juce::Font font { 15.0f };
};

} // namespace plexo
