/*
 * Paints a notice and a question, and offers one button that clears the pad being edited and then
 * ends the edit. The text and the button are placed separately, by offsets from the top that the
 * height limits, so a change in paint may need one in resized.
 */
#include "ui/pads/UnsupportedPadPanel.h"

#include "ui/pads/ChoiceButtons.h"

#include "app/Translations.h"
#include "ui/toolkit/BrandFonts.h"

UnsupportedPadPanel::UnsupportedPadPanel(TaloPlexoKadraPads& thePads)
    : pads(thePads), clearButton(TRANS("Clear Pad"))
{
    SetTextButtonColours(clearButton, juce::Colour(0xff2d2d2du), juce::Colours::white);
    clearButton.onClick = [this] {
        // Files stay on disk: the pad only forgets what it did.
        pads.GetPad(pads.padBeingEdited.Get()).Clear(true);
        // Set last: with -1 already in place, the lookup above would no longer give the pad the
        // user was editing.
        pads.padBeingEdited.Set(-1);
    };
    addAndMakeVisible(clearButton);
}

juce::String UnsupportedPadPanel::QuestionText()
{
    return plexo::WithOwnProductName(
        "This KADRA Pad function is not supported for use with TALO ZENTA. Do you wish to clear this pad?");
}

void UnsupportedPadPanel::paint(juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll(juce::Colour(0xff171717u));
    g.setColour(juce::Colours::white);

    const int top = std::min(H, 77);
    const int t = std::min(H - top, 35);
    g.setFont(GetFont(1, 1.0f).withPointHeight(20.0f));
    g.drawText(TRANS("Unsupported KADRA Pad"), 0, top, W, t, juce::Justification::centred, true);

    g.setFont(GetFont(0, 1.0f).withPointHeight(14.0f));
    const int baseline = top + t + std::min(H - top - t, 31) + 5;
    g.drawMultiLineText(QuestionText(), 0, baseline, W, juce::Justification::centred);
}

void UnsupportedPadPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int b = std::min(H, 210);
    // At height 230 only 20 remain below 210, so the button, 35 high, moves up to 203 and stays
    // about centred on that strip.
    const int y = b - (35 - std::min(H - b, 35)) / 2;
    clearButton.setBounds((W - 196) / 2, y, 196, 35);
}
