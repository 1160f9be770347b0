#include "ui/main/AboutBox.h"

#include "platform/net/HttpClient.h"
#include "ui/main/MainTexts.h"
#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/EmbeddedPictures.h"
#include "updates/packages/VersionString.h"

namespace {

const juce::Colour textColour(0xFFD9D9D9u);

/** Takes a band of the given height from the top of what is left. */
juce::Rectangle<int> TakeTop(juce::Rectangle<int>& area, int height)
{
    // The height is capped at what is left, so in a box that is too low the later bands shrink to
    // nothing.
    return area.removeFromTop(std::min(height, area.getHeight()));
}

} // namespace

AboutBox::AboutBox(const juce::String& linkText, const juce::URL& releaseNotes) : link(linkText, releaseNotes)
{
    link.setFont(GetFont(0, 15.0f), false);
    link.setColour(juce::HyperlinkButton::textColourId, juce::Colour(0xFF3D8AE4u));
    link.setEnabled(!releaseNotes.isEmpty());
    addAndMakeVisible(link);
}

AboutBox::~AboutBox() = default;

juce::String AboutBox::ReleaseNotesAddress(const juce::String& updateServerHost)
{
    // A setting of blanks only counts as no host, and the empty result leads to a disabled link.
    const auto host = updateServerHost.trim();
    if (host.isEmpty())
        return {};
    // Only an address on that host: a setting holding more than a host and port gives no link.
    const juce::String address = "https://" + host + plexo::texts::releaseNotesPath;
    return plexo::IsAllowedUpdateAddress(address, host) ? address : juce::String();
}

void AboutBox::lookAndFeelChanged()
{
    logo.reset();
    logo = juce::Drawable::createFromImageData(plexo::wordmarkSvg, plexo::wordmarkSvgSize);
    if (logo != nullptr)
        logo->replaceColour(juce::Colour(0xFF000000u), juce::Colour(0xFFFFFFFFu));
}

void AboutBox::paint(juce::Graphics& g)
{
    auto area = getLocalBounds();
    const int w = getWidth();

    const auto logoBand = TakeTop(area, 50);
    if (logo != nullptr)
        logo->drawWithin(g, logoBand.withTrimmedLeft(20).withWidth(std::max(w - 40, 0)).toFloat(),
                         juce::RectanglePlacement::centred, 1.0f);
    TakeTop(area, 10);

    g.setColour(textColour);
    g.setFont(GetFont(0, 17.0f));
    g.drawText(TRANS("VERSION") + " " + plexo::kApplicationVersion, TakeTop(area, 20), juce::Justification::centred,
               true);
    TakeTop(area, 40);

    juce::AttributedString copyright;
    copyright.setJustification(juce::Justification::centred);
    copyright.setWordWrap(juce::AttributedString::byWord);
    copyright.append(TRANS("COPYRIGHT") + "\r\n" + TRANS("ALL_RIGHTS_RESERVED"), GetFont(0, 16.0f), textColour);
    copyright.draw(g, TakeTop(area, 30).toFloat());
}

void AboutBox::resized()
{
    auto area = getLocalBounds();
    TakeTop(area, 80);
    link.setBounds(TakeTop(area, 20));
}
