/*
 * Builds and draws a static page from a heading label, a read-only text editor that serves as a
 * centred block of wrapped text, and an SVG logo recoloured from black to white. The constructor
 * fills the children and then calls lookAndFeelChanged, which colours the text. The logo is not a
 * child component: paint draws it on the black background, so it lies beneath the children that
 * resized places at fixed heights.
 */
#include "ui/session_edit/SessionEditWellcome.h"

#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/EmbeddedPictures.h"

namespace {

constexpr juce::uint32 kMessageColour = 0xffd9d9d9u;

} // namespace

SessionEditWellcome::SessionEditWellcome()
{
    heading.setText(juce::translate("SESSION_EDIT_WELLCOME_HEADING"), juce::dontSendNotification);
    heading.setFont(GetFont(0, 18.0f).withPointHeight(18.0f));
    heading.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(heading);

    message.setInterceptsMouseClicks(false, false);
    message.setFont(GetFont(0, 18.0f).withPointHeight(18.0f));
    message.setReadOnly(true);
    message.setMultiLine(true, true);
    message.setJustification(juce::Justification::centred);
    message.setCaretVisible(false);
    const int transparentIds[] = { juce::TextEditor::backgroundColourId, juce::TextEditor::highlightColourId,
                                   juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                                   juce::TextEditor::shadowColourId, juce::CaretComponent::caretColourId };
    for (const int id : transparentIds)
        message.setColour(id, juce::Colour(0x00000000u));
    message.setText(juce::translate("SESSION_EDIT_WELLCOME_MESSAGE"), false);
    addAndMakeVisible(message);

    // The result is null when the data cannot be turned into a drawable; paint then leaves the
    // logo out.
    logo = juce::Drawable::createFromImageData(plexo::wordmarkSvg, plexo::wordmarkSvgSize);
    if (logo != nullptr)
        logo->replaceColour(juce::Colours::black, juce::Colours::white);

    lookAndFeelChanged();
}

void SessionEditWellcome::lookAndFeelChanged()
{
    message.setColour(juce::TextEditor::textColourId, juce::Colour(kMessageColour));
    // The colour id set above affects text inserted later, so text already in the editor has to be
    // recoloured as well.
    message.applyColourToAllText(juce::Colour(kMessageColour), true);
}

void SessionEditWellcome::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000u));
    if (logo != nullptr)
        logo->drawWithin(g, LogoArea(getWidth()), juce::RectanglePlacement::centred, 1.0f);
}

void SessionEditWellcome::resized()
{
    const int w = getWidth();
    heading.setBounds(0, 76, w, 30);
    // The block stays 520 wide and centred: a page 1315 wide puts it at x = 397.
    message.setBounds((w - 520) / 2, 265, 520, 120);
}
