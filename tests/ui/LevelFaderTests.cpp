// The level faders' look: hair-line track, grey cap with a coloured (or red) face, brand-font value box.

#include "LookAndFeelTestSupport.h"

#include "ui/toolkit/LevelSliderLookAndFeel.h"

namespace {

using plexo::test::Argb;
using plexo::test::BoundsWhere;
using plexo::test::Draw;
using plexo::test::Near;

// Fixture that puts one 30 × 200 vertical slider, black thumb on grey track, under the look being
// tested. Tests call the look's drawing methods directly and read pixels back, so no window is
// needed; dragging is simulated by handing events straight to the slider.
class LevelFader : public ::testing::Test
{
protected:
    LevelFader()
    {
        slider.setLookAndFeel(&look);
        slider.setSliderStyle(juce::Slider::LinearVertical);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(0.0, 1.0);
        slider.setSize(30, 200);
        slider.setColour(juce::Slider::thumbColourId, juce::Colours::black);
        slider.setColour(juce::Slider::trackColourId, juce::Colour(0xFF808080u));
    }
    ~LevelFader() override { slider.setLookAndFeel(nullptr); }

    // The cap drawn at y 100 of a 30 × 200 area.
    juce::Image Thumb(int width = 30)
    {
        // The image is kept at least one pixel wide, while the look still gets the width as the
        // caller gave it.
        return Draw(juce::jmax(width, 1), 200, [&](juce::Graphics& g) {
            look.drawLinearSliderThumb(g, 0, 0, width, 200, 100.0f, 0.0f, 200.0f, slider.getSliderStyle(), slider);
        });
    }

    // A left-button event at the slider's centre, for both press and release. If the press moves
    // the slider's value, the pixel checks don't shift, because Thumb passes position 100 itself.
    juce::MouseEvent Mouse()
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {15.0f, 100.0f},
                                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &slider, &slider, now, {15.0f, 100.0f}, now, 1, false);
    }

    LevelSliderLookAndFeel look;
    juce::Slider slider;
};

TEST_F(LevelFader, CapIsLightGreyWithAFaceInTheThumbColour)
{
    const auto image = Thumb();
    EXPECT_EQ(Argb(image, 0, 100), 0xFFACACACu);
    EXPECT_EQ(Argb(image, 15, 100), 0xFF000000u);
    // Radius 21: the cap covers 42 rows around the position.
    const auto cap = BoundsWhere(image, [](juce::Colour c) { return c.getAlpha() > 0x10; });
    // 100 - 21 = 79 is the first row, and 79 + 42 = 121 the first one below the cap. The alpha
    // threshold leaves out faint edge pixels.
    EXPECT_EQ(cap, juce::Rectangle<int>(0, 79, 30, 42));
    EXPECT_EQ(look.getSliderThumbRadius(slider), 21);
}

// Enablement is inherited, so a fader must fade both when it is disabled itself and when only its
// parent is. Each round enables its component again, so the second round tests the parent alone.
TEST_F(LevelFader, DisabledCapsAndFacesAreHalfTransparent)
{
    juce::Component parent;
    parent.addChildComponent(slider);
    for (juce::Component* off : {static_cast<juce::Component*>(&slider), &parent})
    {
        off->setEnabled(false);
        const auto image = Thumb();
        EXPECT_TRUE(Near(image.getPixelAt(0, 100), 0x80ACACACu));
        // The half-transparent black face over the half-transparent cap.
        EXPECT_TRUE(Near(image.getPixelAt(15, 100), 0xC0393939u));
        off->setEnabled(true);
    }
    parent.removeChildComponent(&slider);
}

TEST_F(LevelFader, DraggingLightensTheFace)
{
    // Each channel moves a bit more than a quarter of the way to white: 0 gains 72 of 255, and 128
    // gains 36 of the 127 left.
    EXPECT_EQ(LevelSliderLookAndFeel::Lightened(juce::Colour(0xFF000000u)).getARGB(), 0xFF484848u);
    EXPECT_EQ(LevelSliderLookAndFeel::Lightened(juce::Colour(0xFF808080u)).getARGB(), 0xFFA4A4A4u);

    slider.mouseDown(Mouse());
    // Without a running drag, the colours below would be those of an idle fader.
    ASSERT_GE(slider.getThumbBeingDragged(), 0);
    EXPECT_EQ(Argb(Thumb(), 15, 100), 0xFF484848u);
    // Changing the colour in mid-drag shows that the lightened face is worked out from the current
    // thumb colour at each paint, not kept from the press.
    slider.setColour(juce::Slider::thumbColourId, juce::Colour(0xFF808080u));
    EXPECT_EQ(Argb(Thumb(), 15, 100), 0xFFA4A4A4u);
    slider.mouseUp(Mouse());
    EXPECT_EQ(Argb(Thumb(), 15, 100), 0xFF808080u);
}

// Both rounds expect the same pixels, so the red face must ignore the lightening that a drag gives
// other faces.
TEST_F(LevelFader, RedThumbPaintsARedGradientDraggedOrNot)
{
    look.redThumb.Set(true);
    for (bool dragged : {false, true})
    {
        if (dragged)
            slider.mouseDown(Mouse());
        const auto image = Thumb();
        // Rows 80 and 119 lie one row inside the cap's rows 79 to 120, near the two ends of the
        // gradient.
        const auto top = image.getPixelAt(15, 80), bottom = image.getPixelAt(15, 119);
        EXPECT_GE(top.getRed(), 0xF8) << dragged;
        EXPECT_LE(bottom.getRed(), 0xC8) << dragged;
        EXPECT_GE(bottom.getRed(), 0xC2) << dragged;
        EXPECT_EQ(top.getGreen(), 1);
        EXPECT_EQ(bottom.getBlue(), 1);
        EXPECT_EQ(Argb(image, 0, 100), 0xFFACACACu);
    }
    // Ends the press begun in the second round.
    slider.mouseUp(Mouse());
}

// The same 30 pixels give a radius of 21 as the width of a vertical fader, but 15 as the height of
// a horizontal one.
TEST_F(LevelFader, RadiusFollowsTheWidthOrTheHeight)
{
    slider.setSize(1, 200);
    EXPECT_EQ(look.getSliderThumbRadius(slider), 0);
    // A radius of 0 must leave the image empty, with no sliver of cap.
    EXPECT_EQ(plexo::test::MaxAlpha(Thumb(1)), 0);
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setSize(200, 30);
    EXPECT_EQ(look.getSliderThumbRadius(slider), 15);
}

// With radius 21 the line ends at 100 - 10.5 = 89.5: row 88 is full, row 89 half covered and so
// half transparent, row 90 empty. The three positions give the same result, so the line doesn't
// depend on the value.
TEST_F(LevelFader, VerticalTrackEndsHalfARadiusAboveTheBottom)
{
    for (float position : {5.0f, 50.0f, 95.0f})
    {
        const auto image = Draw(30, 100, [&](juce::Graphics& g) {
            look.drawLinearSliderBackground(g, 0, 0, 30, 100, position, 0.0f, 100.0f, juce::Slider::LinearVertical,
                                            slider);
        });
        EXPECT_EQ(Argb(image, 15, 0), 0xFF808080u);
        EXPECT_EQ(Argb(image, 15, 88), 0xFF808080u);
        EXPECT_TRUE(Near(image.getPixelAt(15, 89), 0x80808080u, 3));
        EXPECT_EQ(image.getPixelAt(15, 90).getAlpha(), 0);
        EXPECT_EQ(BoundsWhere(image, [](juce::Colour c) { return c.getAlpha() > 0; }).getWidth(), 1);
    }
}

// Goes through drawLinearSlider, which draws the whole slider; a cap would make the drawn area
// taller than the two rows allowed here.
TEST_F(LevelFader, HorizontalSlidersShowOnlyTheHairLine)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setSize(100, 20);
    const auto image = Draw(100, 20, [&](juce::Graphics& g) {
        look.drawLinearSlider(g, 0, 0, 100, 20, 60.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
    });
    const auto drawn = BoundsWhere(image, [](juce::Colour c) { return c.getAlpha() > 0; });
    EXPECT_EQ(drawn.getY(), 9);
    EXPECT_LE(drawn.getBottom(), 11);
    EXPECT_GT(image.getPixelAt(30, 10).getRed(), image.getPixelAt(80, 10).getRed()); // lighter left of the value
}

TEST_F(LevelFader, TextBoxUsesTheBrandFont)
{
    // The look hands over a new label that the caller must delete.
    std::unique_ptr<juce::Label> box(look.createSliderTextBox(slider));
    EXPECT_EQ(box->findColour(juce::Label::backgroundColourId).getARGB(), 0xFF404243u);
    EXPECT_EQ(box->findColour(juce::Label::textColourId).getARGB(), 0xFFD9D9D9u);
    EXPECT_EQ(box->getFont().getHeight(), 17.0f);
    EXPECT_EQ(box->getFont().getTypefaceName(), GetFontFamilyName(0, UILanguageCode));
}

TEST_F(LevelFader, Screenshot)
{
    juce::Component strip;
    strip.setSize(150, 220);
    juce::Slider faders[4];
    // Red is a setting of the look and not of the slider, so the one red fader needs a look of its
    // own.
    LevelSliderLookAndFeel red;
    red.redThumb.Set(true);
    for (int i = 0; i < 4; ++i)
    {
        auto& f = faders[i];
        f.setLookAndFeel(i == 2 ? &red : &look);
        f.setSliderStyle(juce::Slider::LinearVertical);
        f.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        f.setRange(0.0, 1.0);
        f.setValue(0.25 * (i + 1));
        f.setColour(juce::Slider::thumbColourId, juce::Colours::white);
        f.setColour(juce::Slider::trackColourId, juce::Colour(0xFF808080u));
        f.setBounds(5 + i * 36, 10, 30, 200);
        f.setEnabled(i != 3);
        strip.addAndMakeVisible(f);
    }
    juce::Image image(juce::Image::ARGB, 150, 220, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xFF171717u));
        strip.paintEntireComponent(g, true);
    }
    EXPECT_TRUE(plexo::test::SaveScreenshot(image, "levelfader").existsAsFile());
    // The second look is declared after the faders and so is destroyed before them; they must let
    // go of it first.
    for (auto& f : faders)
        f.setLookAndFeel(nullptr);
}

} // namespace
