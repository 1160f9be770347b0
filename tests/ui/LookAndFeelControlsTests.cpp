// The application look-and-feel: colour table, buttons, labels and combo boxes.

#include "LookAndFeelTestSupport.h"

#include "ui/toolkit/BrandFonts.h"
#include "ui/toolkit/EmbeddedPictures.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>

namespace {

using plexo::test::Argb;
using plexo::test::Draw;
using plexo::test::Near;
using plexo::test::Paint;
using LookAndFeelControls = plexo::test::LookAndFeelFixture;

// Pins the colours the look sets itself, then samples three ids outside the table against a plain
// LookAndFeel_V4, whose default is the dark scheme. A colour changed in the look must be changed
// here too.
TEST_F(LookAndFeelControls, SetsTheFiftyEightColoursAndLeavesTheRestToTheDarkScheme)
{
    const std::pair<int, juce::uint32> table[] = {
        {0x1000100, 0xFF171717}, {0x1000101, 0xFF262626}, {0x1000103, 0xFFD9D9D9}, {0x1000102, 0xFFD9D9D9},
        {0x1006501, 0xFFFFFFFF}, {0x1000200, 0x00000000}, {0x1000201, 0xFFD9D9D9}, {0x1000202, 0xFFB7B7B7},
        {0x1000203, 0xFFD9D9D9}, {0x1000205, 0x00000000}, {0x1000206, 0x00000000}, {0x1000207, 0x00000000},
        {0x1000204, 0xFF888888}, {0x1000280, 0x00000000}, {0x1000281, 0xFFD9D9D9}, {0x1000282, 0xFFAAAAAA},
        {0x1000283, 0x00000000}, {0x1000284, 0xFFD9D9D9}, {0x1000285, 0x00000000}, {0x1000300, 0xFF282828},
        {0x1000400, 0xFF3D3D3D}, {0x1000A00, 0xFFD9D9D9}, {0x1000B00, 0xFF232323}, {0x1000E00, 0xFFDDDDDD},
        {0x1000C00, 0xB2808080}, {0x1002800, 0xFF171717}, {0x1002810, 0xB2808080}, {0x1002820, 0xFF000000},
        {0x1001300, 0xFF8888AA}, {0x1001310, 0xFF3D3D3D}, {0x1001311, 0xFFFFD700}, {0x1001312, 0x66000000},
        {0x1001400, 0x00000000}, {0x1001500, 0x00000000}, {0x1001600, 0xFF404243}, {0x1001700, 0x00000000},
        {0x1005700, 0xFF000000}, {0x1001B00, 0xFF444444}, {0x1001C00, 0xFFEEEEEE}, {0x1001C10, 0x00000000},
        {0x1000440, 0x66DDDDDD}, {0x1000441, 0x99111111}, {0x100AD00, 0x00000000}, {0x100AD01, 0xFF000000},
        {0x1004100, 0xFFFFFFFF}, {0x1000850, 0xFF000000}, {0x1004010, 0xFF000000}, {0x1004012, 0x00000000},
        {0x1004011, 0x00000000}, {0x1001800, 0xFF282828}, {0x1001810, 0xFFD9D9D9}, {0x1001900, 0xFF999999},
        {0x1001A00, 0xFF009900}, {0x1000700, 0xFF171717}, {0x1000600, 0xFFD9D9D9}, {0x1000800, 0xFF171717},
        {0x1000900, 0xFFB7B7B7}, {0x1000601, 0xFF000000},
    };
    // A row can't be dropped or added without the count being changed as well.
    static_assert(std::size(table) == 58);
    // Ids are printed in hex on failure, to match the way the table writes them.
    for (const auto& [id, argb] : table)
        EXPECT_EQ(laf.findColour(id).getARGB(), argb) << std::hex << id;

    juce::LookAndFeel_V4 dark;
    // The list type is spelled out because the ids belong to different enums, from which no common
    // type would be deduced.
    for (int id : std::initializer_list<int>{juce::Slider::backgroundColourId, juce::ToggleButton::tickColourId,
                                            juce::TreeView::backgroundColourId})
        EXPECT_EQ(laf.findColour(id), dark.findColour(id)) << std::hex << id;
}

// Calls the drawing methods directly with chosen highlight and press flags, so no mouse is needed.
// Only enablement and the component ID are read from the button itself.
TEST_F(LookAndFeelControls, ButtonsFadeWhenDisabledAndDarkenWhenPressed)
{
    juce::TextButton button("OK");
    button.setLookAndFeel(&laf);
    button.setSize(80, 20);
    const juce::Colour fill(0xFF171717u);

    const auto pressed = Draw(80, 20, [&](juce::Graphics& g) { laf.drawButtonBackground(g, button, fill, true, true); });
    EXPECT_EQ(Argb(pressed, 40, 10), 0xFF141414u);
    // The highlight flag is set here, yet the fill comes out unchanged: hovering alone doesn't
    // alter the colour.
    const auto normal = Draw(80, 20, [&](juce::Graphics& g) { laf.drawButtonBackground(g, button, fill, true, false); });
    EXPECT_EQ(Argb(normal, 40, 10), 0xFF171717u);
    const auto textEnabled = Draw(80, 20, [&](juce::Graphics& g) { laf.drawButtonText(g, button, false, false); });
    EXPECT_EQ(plexo::test::MaxAlpha(textEnabled), 0xFF);

    button.setEnabled(false);
    const auto disabled = Draw(80, 20, [&](juce::Graphics& g) { laf.drawButtonBackground(g, button, fill, false, false); });
    EXPECT_TRUE(Near(disabled.getPixelAt(40, 10), 0x80171717u));
    const auto textDisabled = Draw(80, 20, [&](juce::Graphics& g) { laf.drawButtonText(g, button, false, false); });
    // The strongest text pixel drops from 0xFF to 0x80, so the text fades as much as the
    // background does.
    EXPECT_EQ(plexo::test::MaxAlpha(textDisabled), 0x80);

    // Corner radius 4, or 8 for the session-edit style: the pixel at (1, 1) is inside the first only.
    button.setEnabled(true);
    // For a fill that reaches the edges, the centre of pixel (1, 1) is 2.5 × √2 = 3.5 from the
    // centre of a radius 4 corner, so it is mostly covered. With radius 8 the distance is 6.5 × √2
    // = 9.2, clear of the curve.
    EXPECT_GT(normal.getPixelAt(1, 1).getAlpha(), 0x80);
    // The component ID alone selects the other style, and it is read at drawing time.
    button.setComponentID("SessionEditButton");
    const auto rounder = Draw(80, 20, [&](juce::Graphics& g) { laf.drawButtonBackground(g, button, fill, false, false); });
    EXPECT_EQ(rounder.getPixelAt(1, 1).getAlpha(), 0);
}

// At height 40 the fonts are 0.5 and 0.42 of the height, 20 and 16.8. At height 20 those factors
// would give 10 and 8.4, so both styles stop at the minimum of 15.
TEST_F(LookAndFeelControls, ButtonTextIsBoldAndScalesWithHeightAboveAMinimum)
{
    struct Case
    {
        const char* id;
        int height;
        float font;
    };
    for (const auto& c : {Case{"", 20, 15.0f}, Case{"", 40, 20.0f}, Case{"SessionEditButton", 40, 16.8f},
                          Case{"SessionEditButton", 20, 15.0f}})
    {
        juce::TextButton button("Go");
        button.setComponentID(c.id);
        button.setSize(100, c.height);
        const auto font = TaloLookAndFeel::GetButtonTextFont(button);
        EXPECT_FLOAT_EQ(font.getHeight(), c.font) << c.id << " " << c.height;
        // Buttons use font family 1, while the combo box test below expects family 0.
        EXPECT_EQ(font.getTypefaceName(), GetFontFamilyName(1, UILanguageCode));
    }
}

// Compares whole paintings with the enabled one, so that a difference in any pixel counts as
// fading.
TEST_F(LookAndFeelControls, LabelsFadeUnlessToldToIgnoreEnablementAndFillTheirBackgroundOpaque)
{
    juce::Label label({}, "Level");
    label.setLookAndFeel(&laf);
    label.setSize(80, 24);
    const auto enabled = Paint(label);

    label.setEnabled(false);
    EXPECT_FALSE(plexo::test::SamePixels(Paint(label), enabled));
    // The label is still disabled here, so only the ID can bring the enabled picture back.
    label.setComponentID("ignoreEnablement");
    EXPECT_TRUE(plexo::test::SamePixels(Paint(label), enabled));

    label.setEnabled(true);
    label.setColour(juce::Label::backgroundColourId, juce::Colour(0x40FFFFFFu));
    const auto filled = Paint(label);
    // White at alpha 0x40 comes out fully opaque: the colour is kept and its transparency dropped.
    // Pixel (1, 1) lies in the corner, away from the text.
    EXPECT_EQ(Argb(filled, 1, 1), 0xFFFFFFFFu);
    plexo::test::SaveScreenshot(label, "lookandfeel-label-background");
    label.setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    plexo::test::SaveScreenshot(label, "lookandfeel-label");
}

TEST_F(LookAndFeelControls, ComboBoxFontAndTextPlace)
{
    juce::ComboBox box;
    box.setSize(120, 24);
    EXPECT_FLOAT_EQ(laf.getComboBoxFont(box).getHeight(), 18.0f);
    box.setComponentID("SettingsCombo");
    EXPECT_FLOAT_EQ(laf.getComboBoxFont(box).getHeight(), 19.0f);
    EXPECT_EQ(laf.getComboBoxFont(box).getTypefaceName(), GetFontFamilyName(0, UILanguageCode));

    juce::Label text;
    laf.positionComboBoxText(box, text);
    // The text starts one pixel inside the box, is 99 wide and loses one pixel of height at the
    // top and at the bottom.
    EXPECT_EQ(text.getBounds(), juce::Rectangle<int>(1, 1, 120 - 24 + 3, 22));
    // The label takes the box's font, which is 19 high because the box still has the settings ID.
    EXPECT_FLOAT_EQ(text.getFont().getHeight(), 19.0f);
}

// Whether the chevron's light pixels in its middle columns sit above its centre (the point of an inverted V).
bool PointsUp(const juce::Image& image, juce::Rectangle<float> arrow)
{
    // Takes the mean height of the bright pixels in the two columns around the centre, weighted by
    // brightness. For an arrow at (99, 9) sized 10 × 6 the centre is (104, 12), so columns 103 and
    // 104 are read over rows 8 to 16. The tip of an inverted V lies there, giving a mean above 12.
    const auto centre = arrow.getCentre();
    double weight = 0.0, weightedY = 0.0;
    for (int x = juce::roundToInt(centre.x) - 1; x <= juce::roundToInt(centre.x); ++x)
        for (int y = static_cast<int>(arrow.getY()) - 1; y <= static_cast<int>(arrow.getBottom()) + 1; ++y)
        {
            // Subtracting 0.3 removes the box's dark background, 0x23 of 255 or about 0.14, which
            // would otherwise pull the mean towards the middle.
            const double b = juce::jmax(0.0, static_cast<double>(image.getPixelAt(x, y).getBrightness()) - 0.3);
            weight += b;
            weightedY += b * (y + 0.5);
        }
    // The weight is tested first, so an area without bright pixels gives false and is never
    // divided by zero.
    return weight > 0.0 && weightedY / weight < centre.y;
}

// The box gets the look from its window and opens its popup for real, since the chevron's
// direction follows the popup's state. The arrow area computed for the closed box serves for the
// open one too.
TEST_F(LookAndFeelControls, ChevronPointsUpWhileThePopupShowsAndFitsNarrowBoxes)
{
    juce::Component window;
    window.setLookAndFeel(&laf);
    window.setBounds(100, 100, 200, 60);
    window.addToDesktop(0);
    window.setVisible(true);
    juce::ComboBox box;
    box.addItemList({"One", "Two"}, 1);
    box.setSelectedId(1);
    box.setBounds(10, 10, 120, 24);
    window.addAndMakeVisible(box);

    const auto arrow = TaloLookAndFeel::ComboBoxArrowArea(120, 24, true);
    // The arrow is centred on the box's height: 9 rows above it, 6 for itself, 9 below.
    EXPECT_EQ(arrow, juce::Rectangle<float>(99.0f, 9.0f, 10.0f, 6.0f));
    const auto closed = Paint(box);
    EXPECT_FALSE(PointsUp(closed, arrow));
    plexo::test::SaveScreenshot(box, "lookandfeel-combo");

    box.showPopup();
    // The upward chevron can only be expected once the popup counts as open.
    ASSERT_TRUE(box.isPopupActive());
    const auto open = Paint(box);
    EXPECT_TRUE(PointsUp(open, arrow));
    plexo::test::SaveScreenshot(box, "lookandfeel-combo-open");
    box.hidePopup();
    EXPECT_FALSE(PointsUp(Paint(box), arrow));

    // 15 pixels wide: 13 inside the outline, 10 of them discarded, the chevron squeezed into the other 3.
    box.setSize(15, 24);
    const auto narrow = TaloLookAndFeel::ComboBoxArrowArea(15, 24, true);
    EXPECT_EQ(narrow.getWidth(), 3.0f);
    // Cuts two pixels from each side, 15 - 4 = 11 by 24 - 4 = 20, to keep the outline out of the
    // search below.
    const auto squeezed = Paint(box).getClippedImage({2, 2, 11, 20});
    // What differs from the box's background colour, 0xFF232323, is taken to be the chevron.
    const auto drawn = plexo::test::BoundsWhere(squeezed, [](juce::Colour c) { return c.getARGB() != 0xFF232323u; });
    EXPECT_FALSE(drawn.isEmpty());
    // The cut-out has its own origin, so its bounds move back by (2, 2) to compare with the box's
    // arrow area. One pixel of margin allows for soft edges.
    EXPECT_TRUE(narrow.getSmallestIntegerContainer().expanded(1).contains(drawn.translated(2, 2)));

    box.setEnabled(false);
    plexo::test::SaveScreenshot(box, "lookandfeel-combo-narrow-disabled");
    window.removeChildComponent(&box);
    window.setLookAndFeel(nullptr);
}

// Checks the embedded pictures as text, by exact size and by pieces of their paths, then as the
// look has loaded them. The expected line ends are CR LF and count towards the size, so saving a
// picture with other line ends breaks this test.
TEST_F(LookAndFeelControls, ChevronDocumentsHoldThePaths)
{
    const juce::String down(plexo::chevronDownSvg, plexo::chevronDownSvgSize);
    const juce::String up(plexo::chevronUpSvg, plexo::chevronUpSvgSize);
    EXPECT_EQ(plexo::chevronDownSvgSize, 477u);
    EXPECT_EQ(plexo::chevronUpSvgSize, 457u);
    for (const auto& svg : {down, up})
    {
        EXPECT_TRUE(svg.startsWith("<svg width=\"13\" height=\"7\" viewBox=\"0 0 13 7\" fill=\"none\""));
        EXPECT_TRUE(svg.contains("fill=\"white\"/>\r\n</svg>\r\n"));
    }
    EXPECT_TRUE(down.contains("d=\"M11.8275 1.53495C12.1602 1.20221 12.1608 0.663131 11.8269 0.329288C"));
    EXPECT_TRUE(down.contains("L6.18388 4.76831L1.7454 0.329835C"));
    EXPECT_TRUE(up.contains("d=\"M0.539722 4.94513C0.206973 5.22192 0.206426 5.67035 0.540269 5.94805C"));
    EXPECT_TRUE(up.contains("L6.18331 2.25549L10.6218 5.9476C"));
    // These are the bounds of the drawn path, smaller than the 13 × 7 view box, with half a pixel
    // of tolerance.
    EXPECT_NEAR(laf.GetDownChevron().getDrawableBounds().getWidth(), 12.0f, 0.5f);
    EXPECT_NEAR(laf.GetUpChevron().getDrawableBounds().getHeight(), 5.5f, 0.5f);
}

TEST_F(LookAndFeelControls, Screenshots)
{
    juce::Component panel;
    panel.setLookAndFeel(&laf);
    panel.setSize(420, 120);
    juce::TextButton plain("Record"), pressed("Pressed"), disabled("Disabled"), session("Next");
    juce::ToggleButton toggle("Tooltips");
    session.setComponentID("SessionEditButton");
    disabled.setEnabled(false);
    toggle.setToggleState(true, juce::dontSendNotification);
    juce::ComboBox combo;
    combo.addItem("English", 1);
    combo.setSelectedId(1);
    plain.setBounds(10, 10, 90, 26);
    pressed.setBounds(110, 10, 90, 26);
    disabled.setBounds(210, 10, 90, 26);
    session.setBounds(310, 10, 100, 40);
    toggle.setBounds(10, 60, 140, 22);
    combo.setBounds(160, 60, 150, 26);
    // The controls have different classes, so the list names their common base pointer type.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&plain, &pressed, &disabled, &session, &toggle, &combo})
        panel.addAndMakeVisible(c);
    auto image = juce::Image(juce::Image::ARGB, 420, 120, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xFF282828u));
        panel.paintEntireComponent(g, true);
        // The panel has just painted this button in its normal state, as nothing holds it down.
        // The pressed state is drawn over it, with the origin moved because the drawing methods
        // start at (0, 0) of the button. It must follow the panel's painting, or it would be
        // covered.
        g.setOrigin(pressed.getPosition());
        laf.drawButtonBackground(g, pressed, pressed.findColour(juce::TextButton::buttonColourId), false, true);
        laf.drawButtonText(g, pressed, false, true);
    }
    // The Graphics object has gone out of scope by now, so drawing into the image is finished
    // before it is saved.
    EXPECT_TRUE(plexo::test::SaveScreenshot(image, "lookandfeel-controls").existsAsFile());
    panel.setLookAndFeel(nullptr);
}

} // namespace
