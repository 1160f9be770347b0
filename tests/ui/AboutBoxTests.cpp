// The about box: its bands at 260 x 165, the version line, the link's place and address, the white logo.

#include "LookAndFeelTestSupport.h"
#include "ui/main/AboutBox.h"

namespace {

using plexo::test::BoundsWhere;

// Runs each test with the translation table installed and a Talo look as the default, and undoes
// both afterwards. The tests set the box's size and report look-and-feel changes by hand, then
// read either the link's bounds and state or the pixels that painting the box leaves on a
// transparent image.
class AboutBoxTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plexo::InstallTranslationTable();
        juce::LookAndFeel::setDefaultLookAndFeel(&look);
    }
    void TearDown() override
    {
        // The default is held as a raw pointer, so it is cleared while the look still exists.
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
        plexo::RemoveTranslationTable();
    }

    /** The box painted alone (without the link) on a transparent image. */
    static juce::Image PaintBox(AboutBox& box)
    {
        return plexo::test::Draw(box.getWidth(), box.getHeight(), [&](juce::Graphics& g) { box.paint(g); });
    }

    // Declared before the look, which is constructed from it and destroyed first.
    Property<juce::String> language;
    TaloLookAndFeel look { language };
};

TEST_F(AboutBoxTests, BandsAtItsNominalSize)
{
    AboutBox box(TRANS("RELEASE_NOTES"), juce::URL("https://updates.example.com/notes/zenta/"));
    box.setSize(260, 165);
    // The logo is built only on this call; without it the logo band would have no ink to measure.
    box.lookAndFeelChanged();
    EXPECT_EQ(box.GetLink().getBounds(), juce::Rectangle<int>(0, 80, 260, 20));
    EXPECT_EQ(box.GetLink().getButtonText(), "Release Notes");
    EXPECT_TRUE(box.GetLink().isEnabled());
    EXPECT_TRUE(box.GetLink().isVisible());

    const auto image = PaintBox(box);
    // Bounds come back relative to the band's own top, so a y value needs the band's top added
    // before it is compared with box coordinates.
    const auto ink = [&](int top, int bottom) {
        return BoundsWhere(image.getClippedImage({ 0, top, 260, bottom - top }),
                           [](juce::Colour c) { return c.getAlpha() > 0; });
    };
    // The logo within (20, 0, 220, 50), the version within y 60-80, the copyright within y 120-150.
    const auto logo = ink(0, 50);
    EXPECT_FALSE(logo.isEmpty());
    EXPECT_GE(logo.getX(), 20);
    EXPECT_LE(logo.getRight(), 240);
    EXPECT_TRUE(ink(50, 60).isEmpty());
    const auto version = ink(60, 80);
    ASSERT_FALSE(version.isEmpty());
    const auto text = juce::String("Version ") + "1.3.39";
    const int width = GetFont(0, 17.0f).getStringWidth(text);
    EXPECT_NEAR(version.getWidth(), width, 3) << "reads \"" << text << "\"";
    EXPECT_NEAR(version.getCentreX(), 130, 2);
    EXPECT_TRUE(ink(80, 120).isEmpty()) << "the link's band is the link's own";
    // Starting at 100 and running to the bottom edge, the band also catches stray ink outside
    // 120-150, whose middle is 135.
    const auto copyright = ink(100, 165).translated(0, 100);
    EXPECT_NEAR(copyright.getCentreY(), 135, 3) << copyright.toString();
    EXPECT_LE(copyright.getBottom(), 155) << "the bottom stays empty";

    juce::Image shot(juce::Image::ARGB, 260, 165, true);
    {
        // The inner scope ends the drawing before the image is saved.
        juce::Graphics g(shot);
        g.fillAll(juce::Colour(0xFF282828u));
        g.drawImageAt(box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f), 0, 0);
    }
    plexo::test::SaveScreenshot(shot, "aboutbox");
}

TEST_F(AboutBoxTests, TheLinkShrinksInALowBox)
{
    AboutBox box("Release Notes", juce::URL());
    // The link starts at 80 or at the box's bottom, whichever is higher, and gets what is left up
    // to 20: height 90 leaves 10, height 70 leaves 0 at y 70.
    for (auto [h, y, lh] : { std::tuple { 100, 80, 20 }, { 90, 80, 10 }, { 70, 70, 0 } })
    {
        box.setSize(260, h);
        EXPECT_EQ(box.GetLink().getBounds(), juce::Rectangle<int>(0, y, 260, lh)) << h;
    }
}

TEST_F(AboutBoxTests, TheLinkNeedsAnUpdateHost)
{
    EXPECT_EQ(AboutBox::ReleaseNotesAddress(""), "");
    EXPECT_EQ(AboutBox::ReleaseNotesAddress("  "), "");
    EXPECT_EQ(AboutBox::ReleaseNotesAddress("updates.example.com"), "https://updates.example.com/notes/zenta/");
    AboutBox box("Release Notes", juce::URL(AboutBox::ReleaseNotesAddress("")));
    EXPECT_FALSE(box.GetLink().isEnabled());
}

TEST_F(AboutBoxTests, TheLogoIsNeverBlack)
{
    AboutBox box("Release Notes", juce::URL());
    box.setSize(260, 165);
    EXPECT_EQ(box.GetLogo(), nullptr) << "no logo before the first look-and-feel change";
    // Fully transparent pixels are skipped, and an image without any ink fails too, so a missing
    // logo cannot pass as a white one.
    const auto noDarkInk = [&] {
        const auto image = PaintBox(box).getClippedImage({ 0, 0, 260, 50 });
        int inked = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                if (c.getAlpha() == 0)
                    continue;
                ++inked;
                if (c.getBrightness() < 0.9f)
                    return false;
            }
        return inked > 0;
    };
    box.lookAndFeelChanged();
    EXPECT_TRUE(noDarkInk());
    juce::LookAndFeel_V4 other;
    box.setLookAndFeel(&other); // rebuilds the logo
    EXPECT_TRUE(noDarkInk());
    // The other look is destroyed before the box, so it must be detached here; the box then falls
    // back to the default look.
    box.setLookAndFeel(nullptr);
    EXPECT_TRUE(noDarkInk());
}

} // namespace
