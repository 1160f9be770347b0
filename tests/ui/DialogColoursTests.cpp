// JUCE's own dialogs that the application opens draw their texts in the look-and-feel's text colours, readable
// on their backgrounds: the file and folder chooser (export, a pad's sound file, a pad's sound export) and the
// alerts.

#include "LookAndFeelTestSupport.h"

namespace {

using plexo::test::LookAndFeelFixture;

/** Relative luminance (0 black .. 1 white). */
double Luminance(juce::Colour c)
{
    const auto channel = [](juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
}

/** The contrast ratio of two opaque colours (1 .. 21). */
double Contrast(juce::Colour a, juce::Colour b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class DialogColours : public LookAndFeelFixture
{
};

TEST_F(DialogColours, DialogColours)
{
    // Built as JUCE builds its chooser when no desktop chooser is at hand.
    juce::FileBrowserComponent browser(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                       juce::File::getSpecialLocation(juce::File::tempDirectory), nullptr, nullptr);
    const auto background = browser.findColour(juce::AlertWindow::backgroundColourId);
    juce::FileChooserDialogBox box(TRANS("SOUNDPAD_FILE_CHOOSER"), {}, browser, false, background);
    box.setSize(600, 500);
    EXPECT_EQ(background.getARGB(), 0xFF282828u);

    // The title and instructions: the look-and-feel's alert text colour.
    const auto header = laf.createFileChooserHeaderText("Title", "Instructions");
    ASSERT_GT(header.getNumAttributes(), 0);
    for (int i = 0; i < header.getNumAttributes(); ++i)
        EXPECT_EQ(header.getAttribute(i).colour.getARGB(), 0xFFD9D9D9u);

    // Every text of the dialog against what it is drawn on.
    struct Pair
    {
        const char* what;
        juce::Colour text, ground;
    };
    const auto colour = [&](int id) { return browser.findColour(id); };
    const Pair pairs[] = {
        { "title", header.getAttribute(0).colour, background },
        { "file rows", colour(juce::DirectoryContentsDisplayComponent::textColourId),
          colour(juce::ListBox::backgroundColourId) },
        { "file name box", colour(juce::FileBrowserComponent::filenameBoxTextColourId),
          colour(juce::FileBrowserComponent::filenameBoxBackgroundColourId) },
        { "folder box", colour(juce::FileBrowserComponent::currentPathBoxTextColourId),
          colour(juce::FileBrowserComponent::currentPathBoxBackgroundColourId) },
        { "file name label", colour(juce::Label::textColourId), background },
        { "buttons", colour(juce::TextButton::textColourOffId), colour(juce::TextButton::buttonColourId) },
        { "alert text", colour(juce::AlertWindow::textColourId), colour(juce::AlertWindow::backgroundColourId) },
    };
    for (const auto& p : pairs)
        EXPECT_GE(Contrast(p.text, p.ground), 4.5) << p.what << ": " << p.text.toDisplayString(true) << " on "
                                                   << p.ground.toDisplayString(true);

    // On screen: the title area holds light text on the dark ground.
    const auto image = plexo::test::Paint(box);
    plexo::test::SaveScreenshot(image, "file_chooser_dialog");
    const auto light = plexo::test::BoundsWhere(image.getClippedImage({ 0, 0, image.getWidth(), 60 }),
                                                [](juce::Colour c) { return Luminance(c) > 0.5; });
    EXPECT_FALSE(light.isEmpty()) << "no readable title";
}

} // namespace
