#include "ui/toolkit/DrawnButtons.h"

namespace {

constexpr float titleButtonStroke = 2.0f;

} // namespace

CloseButton::CloseButton() : juce::Button({})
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

MinimiseButton::MinimiseButton() : juce::Button({})
{
    setOpaque(false);
}

void MinimiseButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto w = static_cast<float>(getWidth());
    const auto y = static_cast<float>(getHeight()) - 2.5f;
    g.setColour(juce::Colours::white);
    g.drawLine(0.0f, y, w - 2.0f, y, titleButtonStroke);
}
