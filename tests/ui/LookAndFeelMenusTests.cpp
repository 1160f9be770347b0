// The application look-and-feel: popup menus, scroll bars and tooltips.

#include "LookAndFeelTestSupport.h"

#include "ui/toolkit/BrandFonts.h"

#include <cmath>

namespace {

using plexo::test::Argb;
using plexo::test::BoundsWhere;
using plexo::test::Draw;
using plexo::test::Near;
using LookAndFeelMenus = plexo::test::LookAndFeelFixture;

// Checks the popup menu, scroll bar and tooltip drawing by pixels, and the sizes and positions the
// look-and-feel reports for them. MenuItem paints one item into a clear image of 200 x 40 with no
// submenu, shortcut, icon or colour of its own, so whatever is visible comes from the flags, the
// text and the area passed in. The last test measures a whole menu first and then draws it with
// the same sizes, as those two steps have to agree.
juce::Image MenuItem(TaloLookAndFeel& laf, juce::Rectangle<int> area, bool separator, bool active, bool highlighted,
                     bool ticked, const juce::String& text = "Item")
{
    return Draw(200, 40, [&](juce::Graphics& g) {
        laf.drawPopupMenuItem(g, area, separator, active, highlighted, ticked, false, text, {}, nullptr, nullptr);
    });
}

TEST_F(LookAndFeelMenus, SeparatorsAreOneFaintLineNearTheMiddle)
{
    // The rows fit half the height less a half, with ties rounded to the even number: 10 gives 4.5
    // and row 4, 12 gives 5.5 and row 6, 3 gives row 1.
    for (const auto& [height, line] : {std::pair{10, 4}, std::pair{12, 6}, std::pair{3, 1}})
    {
        // The area starts at y 20, so a line placed from the image's top instead of the area's
        // would be noticed.
        const auto image = MenuItem(laf, {0, 20, 100, height}, true, true, false, false);
        const auto drawn = BoundsWhere(image, [](juce::Colour c) { return c.getAlpha() > 0; });
        EXPECT_EQ(drawn, juce::Rectangle<int>(0, 20 + line, 100, 1)) << height;
        // ARGB images store colours multiplied by their alpha. At an alpha as low as 0x4C reading
        // them back loses some precision, hence the wider tolerance.
        EXPECT_TRUE(Near(image.getPixelAt(50, 20 + line), 0x4CD9D9D9u, 4)) << height;
    }
}

TEST_F(LookAndFeelMenus, IdealItemSizes)
{
    // The standard height a caller suggests, whether 0, smaller or larger than 26, must make no
    // difference.
    for (int standard : {0, 17, 40})
    {
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize("Export recording", false, standard, w, h);
        EXPECT_EQ(h, 26);
        const auto font = GetFont(0, 17.0f);
        // The text's width is rounded up before the fixed 40 is added, so a fraction of a pixel
        // cannot cut off the last letter.
        EXPECT_EQ(w, static_cast<int>(std::ceil(font.getStringWidthFloat("Export recording"))) + 40);
        laf.getIdealPopupMenuItemSize({}, true, standard, w, h);
        EXPECT_EQ(w, 50);
        EXPECT_EQ(h, 3);
    }
    EXPECT_EQ(laf.getPopupMenuFont().getHeight(), 17.0f);
}

TEST_F(LookAndFeelMenus, ItemsHighlightOnlyWhenActiveAndFadeWhenDisabled)
{
    const juce::Rectangle<int> area(0, 0, 200, 26);
    const auto active = MenuItem(laf, area, false, true, false, false);
    EXPECT_EQ(plexo::test::MaxAlpha(active), 0xFF);
    // Without a highlight an item paints no background, so the menu's own shows through.
    EXPECT_EQ(active.getPixelAt(2, 2).getAlpha(), 0);

    const auto disabled = MenuItem(laf, area, false, false, false, false);
    // Half opacity shows as a maximum alpha of 0x80, against 0xFF for an active item.
    EXPECT_EQ(plexo::test::MaxAlpha(disabled), 0x80);

    const auto highlighted = MenuItem(laf, area, false, true, true, false);
    EXPECT_EQ(Argb(highlighted, 2, 2), 0xFFB7B7B7u);
    EXPECT_EQ(highlighted.getPixelAt(0, 0).getAlpha(), 0); // the fill is inset by 1
    // The highlight flag has no effect on an inactive item: the point that was filled above stays
    // clear and the text keeps its half opacity.
    const auto highlightedDisabled = MenuItem(laf, area, false, false, true, false);
    EXPECT_EQ(highlightedDisabled.getPixelAt(2, 2).getAlpha(), 0);
    EXPECT_EQ(plexo::test::MaxAlpha(highlightedDisabled), 0x80);
}

TEST_F(LookAndFeelMenus, ATickedItemWithoutIconShowsADot)
{
    // Area (0, 0, 200, 26): the icon area is 18 wide from x 6, its centre at (15, 13).
    const auto ticked = MenuItem(laf, {0, 0, 200, 26}, false, true, false, true, {});
    // The text is empty, so the dot is all there is to find. Its size is given as a range because
    // smoothed edges can add or drop a column.
    const auto dot = BoundsWhere(ticked, [](juce::Colour c) { return c.getAlpha() > 0; });
    EXPECT_EQ(dot.getCentre(), juce::Point<int>(15, 13));
    EXPECT_GE(dot.getWidth(), 6);
    EXPECT_LE(dot.getWidth(), 8);
    EXPECT_EQ(dot.getWidth(), dot.getHeight());
    // The same item without the tick draws nothing at all, which ties the dot to the tick.
    EXPECT_TRUE(BoundsWhere(MenuItem(laf, {0, 0, 200, 26}, false, true, false, false, {}),
                            [](juce::Colour c) { return c.getAlpha() > 0; })
                    .isEmpty());
}

TEST_F(LookAndFeelMenus, ScrollBarThumbIsInsetByOne)
{
    juce::ScrollBar bar(true);
    bar.setLookAndFeel(&laf);
    const auto image = Draw(10, 100, [&](juce::Graphics& g) { laf.drawScrollbar(g, bar, 0, 0, 10, 100, true, 20, 40, false, false); });
    // The threshold 0x30 lies between the track's red 0x28 and the thumb's 0x3D. A thumb from 20
    // with length 40 loses a pixel on every side: 20 + 1 = 21, 40 - 2 = 38, and 10 - 2 = 8 across.
    const auto thumb = BoundsWhere(image, [](juce::Colour c) { return c.getRed() > 0x30; });
    EXPECT_EQ(thumb, juce::Rectangle<int>(1, 21, 8, 38));
    EXPECT_EQ(Argb(image, 5, 40), 0xFF3D3D3Du);
    EXPECT_EQ(Argb(image, 5, 10), 0xFF282828u);
    bar.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelMenus, TooltipsSitAboveThePointerInsideTheParent)
{
    const juce::Rectangle<int> parent(0, 0, 1000, 800);
    const juce::String tip("Record all channels");
    const auto layout = laf.LayoutTooltipText(tip, juce::Colours::white);
    // The tooltip is its laid-out text plus 30 in width and 15 in height, with fractions cut off.
    // The expectations below build on these two values, so they hold for whatever font is in use.
    const int w = static_cast<int>(layout.getWidth() + 30.0f), h = static_cast<int>(layout.getHeight() + 15.0f);

    // In the right half of the parent the tooltip ends 12 pixels left of the pointer; in the left
    // half it is centred on it. Both times its lower edge is 20 above the pointer.
    EXPECT_EQ(laf.getTooltipBounds(tip, {800, 400}, parent), juce::Rectangle<int>(800 - w - 12, 400 - h - 20, w, h));
    EXPECT_EQ(laf.getTooltipBounds(tip, {200, 400}, parent), juce::Rectangle<int>(200 - w / 2, 400 - h - 20, w, h));
    EXPECT_EQ(laf.getTooltipBounds(tip, {500, 400}, parent).getX(), 500 - w / 2); // the centre counts as left
    // 10 - h - 20 would be above the parent, so the top is held at 0. The next case does the same
    // for the left edge, as 5 - w / 2 is negative.
    EXPECT_EQ(laf.getTooltipBounds(tip, {200, 10}, parent), juce::Rectangle<int>(200 - w / 2, 0, w, h));
    EXPECT_EQ(laf.getTooltipBounds(tip, {5, 400}, parent).getX(), 0);

    const juce::String longTip("When this is on, every channel is recorded to a file of its own beside the stereo "
                               "mix, so that levels can be changed after the show");
    const auto wrapped = laf.LayoutTooltipText(longTip, juce::Colours::white);
    // Long text wraps at 250, and the second check makes sure that this text is long enough to
    // need it.
    EXPECT_LE(wrapped.getWidth(), 250.0f);
    EXPECT_GT(wrapped.getNumLines(), 1);

    const auto image = Draw(w, h, [&](juce::Graphics& g) { laf.drawTooltip(g, tip, w, h); });
    EXPECT_EQ(Argb(image, 1, 1), 0xFF535353u);
    // Red above 0xA0 can only be lettering here, as the background has 0x53.
    EXPECT_FALSE(BoundsWhere(image, [](juce::Colour c) { return c.getRed() > 0xA0; }).isEmpty());
    plexo::test::SaveScreenshot(image, "lookandfeel-tooltip");
    const int lw = static_cast<int>(wrapped.getWidth() + 30.0f), lh = static_cast<int>(wrapped.getHeight() + 15.0f);
    plexo::test::SaveScreenshot(Draw(lw, lh, [&](juce::Graphics& g) { laf.drawTooltip(g, longTip, lw, lh); }),
                                "lookandfeel-tooltip-long");
}

TEST_F(LookAndFeelMenus, MenuScreenshot)
{
    struct Item
    {
        juce::String text;
        bool separator, active, highlighted, ticked;
    };
    const Item items[] = {{"Settings", false, true, false, false},
                          {"Firmware update", false, true, true, false},
                          {{}, true, true, false, false},
                          {"Show tooltips", false, true, false, true},
                          {"Export (no recording)", false, false, false, false}};
    // First pass: the menu is as wide as its widest item and as high as all of them together, here
    // 4 * 26 + 3 = 107.
    int width = 0, height = 0;
    for (const auto& item : items)
    {
        int w = 0, h = 0;
        laf.getIdealPopupMenuItemSize(item.text, item.separator, 0, w, h);
        width = juce::jmax(width, w);
        height += h;
    }
    const auto image = Draw(width, height, [&](juce::Graphics& g) {
        // The background goes first, because it would cover items drawn before it.
        laf.drawPopupMenuBackground(g, width, height);
        int y = 0;
        for (const auto& item : items)
        {
            int w = 0, h = 0;
            // Asks for the sizes again with the same arguments, so the items stack without gaps
            // and the last ends exactly at height.
            laf.getIdealPopupMenuItemSize(item.text, item.separator, 0, w, h);
            laf.drawPopupMenuItem(g, {0, y, width, h}, item.separator, item.active, item.highlighted, item.ticked,
                                  false, item.text, {}, nullptr, nullptr);
            y += h;
        }
    });
    EXPECT_EQ(Argb(image, 0, 0), 0xFF171717u);
    EXPECT_TRUE(plexo::test::SaveScreenshot(image, "lookandfeel-menu").existsAsFile());
}

} // namespace
