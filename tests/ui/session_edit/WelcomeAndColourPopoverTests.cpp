// The wizard's welcome page and the colour popover of a channel row.

#include "WizardRig.h"

#include "ui/session_edit/ColourPickerPopover.h"
#include "ui/session_edit/SessionEditWellcome.h"

namespace plexo::test {
namespace {

// Checks two components by laying them out, reading their public members and painting them into
// images. The welcome page test sets a size first, since the expected bounds follow from it, then
// compares the logo's computed box with the pixels drawn. The popover test reads the palette, then
// changes the selected index and repaints to see the marker come and go.
class WelcomeAndColourPopover : public LookAndFeelFixture
{
};

TEST_F(WelcomeAndColourPopover, WelcomePageLayoutTextAndLogo)
{
    SessionEditWellcome page;
    page.setSize(1315, 552);
    page.setVisible(true);
    EXPECT_EQ(page.heading.getBounds(), juce::Rectangle<int>(0, 76, 1315, 30));
    EXPECT_EQ(page.heading.getText(), "Welcome to");
    EXPECT_EQ(page.message.getBounds(), juce::Rectangle<int>(397, 265, 520, 120));
    EXPECT_EQ(page.message.findColour(juce::TextEditor::textColourId).getARGB(), 0xFFD9D9D9u);
    EXPECT_FALSE(page.message.getText().contains("ZENTA"));
    EXPECT_TRUE(page.message.getText().endsWith("TALO Plexo")) << page.message.getText();
    EXPECT_TRUE(page.message.isReadOnly());

    // Both flags start true, so a call that left them untouched would fail the checks below.
    bool self = true, children = true;
    page.message.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    // The point (500, 300) lies inside the message, which spans 397 to 917 across and 265 to 385
    // down.
    EXPECT_EQ(page.getComponentAt(500, 300), &page) << "clicks on the message reach the page";

    const auto logo = SessionEditWellcome::LogoArea(page.getWidth());
    // Centred: (1315 - 290) / 2 = 512.5.
    EXPECT_FLOAT_EQ(logo.getX(), 512.5f);
    EXPECT_EQ(logo.withX(0.0f), juce::Rectangle<float>(0.0f, 146.0f, 290.0f, 62.0f));

    const auto image = Shoot(page, "welcome_page");
    // The wordmark is black in its file and drawn white within its box.
    const auto drawn = BoundsWhere(image.getClippedImage({ 0, 130, 1315, 100 }), [](juce::Colour c) {
        return c.getBrightness() > 0.9f;
    });
    ASSERT_FALSE(drawn.isEmpty());
    // The box runs from 512.5 to 802.5, so whole pixels may reach from 512 to 803. Rows count from
    // the clip's top, hence the added 130.
    EXPECT_GE(drawn.getX(), 512);
    EXPECT_LE(drawn.getRight(), 803);
    EXPECT_GE(drawn.getY() + 130, 146);
    EXPECT_LE(drawn.getBottom() + 130, 208);
}

TEST_F(WelcomeAndColourPopover, PopoverOffersTheTwelveChannelColours)
{
    ColourPickerPopover popover;
    EXPECT_EQ(popover.getWidth(), 306);
    EXPECT_EQ(popover.getHeight(), 35);
    EXPECT_EQ(popover.picker.getBounds(), juce::Rectangle<int>(0, 5, 306, 24));
    const std::vector<juce::uint32> expected { 0xFFFF0000, 0xFFFF7A00, 0xFFFFB800, 0xFFFAFF00, 0xFF9EFF00, 0xFF00EF18,
                                               0xFF00FFA3, 0xFF00D1FF, 0xFF0066FF, 0xFF6100FF, 0xFFCC00FF, 0xFFFF00B8 };
    // Stops here on a mismatch, as the loop indexes the palette by the expected size.
    ASSERT_EQ(popover.palette.Get().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(popover.palette.Get()[i].getARGB(), expected[i]) << i;
    EXPECT_EQ(popover.selectedIndex.Get(), 0);

    // The marker stands above and below the bar; with no colour chosen there is none.
    const auto markerRow = [&] {
        // Counting by alpha needs an unfilled background; over Shoot's opaque black all 306 pixels
        // would count.
        const auto image = Paint(popover);
        int seen = 0;
        for (int x = 0; x < 306; ++x)
            seen += image.getPixelAt(x, 7).getAlpha() > 0 ? 1 : 0;
        return seen;
    };
    popover.selectedIndex.Set(3);
    EXPECT_GT(markerRow(), 0);
    Shoot(popover, "colour_popover");
    popover.selectedIndex.Set(-1);
    EXPECT_EQ(markerRow(), 0);
    Shoot(popover, "colour_popover_none");
}

} // namespace
} // namespace plexo::test
