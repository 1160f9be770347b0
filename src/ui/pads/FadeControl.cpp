/*
 * Draws a rotary slider as a framed title with a number below it and limits what it can show: the
 * juce base turns drags into values, a press hides the pointer and stores its place, and the
 * release uses that place to bring it back.
 */
#include "ui/pads/FadeControl.h"

#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/PointerDrag.h"

#include <algorithm>
#include <cmath>

// FadeControl -----------------------------------------------------------------------------------------------------

FadeControl::FadeControl(const juce::String& theTitle)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), title(theTitle)
{
    setRange(0.0, 3.0, 0.03);
    setValue(0.0, juce::dontSendNotification);
}

double FadeControl::ShownValue(float seconds) noexcept
{
    // NaN is caught first because it compares false with both limits, so std::clamp would hand it
    // through. Otherwise -1 gives 0 and 7.5 gives 3.
    if (std::isnan(seconds))
        return 0.0;
    return std::clamp(static_cast<double>(seconds), 0.0, 3.0);
}

void FadeControl::mouseDown(const juce::MouseEvent& e)
{
    juce::Slider::mouseDown(e);
    pressPosition = plexo::HidePointerForDrag(*this);
}

void FadeControl::mouseUp(const juce::MouseEvent& e)
{
    juce::Slider::mouseUp(e);
    plexo::ReturnPointerAfterDrag(*this, pressPosition);
}

void FadeControl::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.setColour(juce::Colour(0xff828282u));
    g.drawRoundedRectangle(0.5f, 0.5f, std::max(float(W) - 1.0f, 0.0f), std::max(float(H) - 1.0f, 0.0f), 4.0f,
                           1.0f);
    g.setColour(juce::Colours::white);
    g.setFont(GetFont(0, 14.0f));
    g.drawText(title, 0, 0, W, std::min(H, 20), juce::Justification::centred, true);
    g.setFont(GetFont(0, 25.0f));
    g.drawText(juce::String::formatted("%.1f", getValue()), 0, std::min(H, 20), W, std::clamp(H - 20, 0, 26),
               juce::Justification::centred, true);
}
