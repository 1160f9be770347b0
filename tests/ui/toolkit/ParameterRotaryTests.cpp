// The parameter knob: value and position in step both ways, its texts, label layouts, enablement, the pointer
// that hides during a drag and comes back where the press began, and values the mapping cannot place.

#include "ui/toolkit/ParameterRotary.h"

#include "Screenshot.h"
#include "ui/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace rotary_tests {

using plexo::test::MouseAt;

/** A knob coloured as the processing panels colour theirs. */
void ColourAsPanel(ParameterRotary& knob)
{
    knob.outerColour = juce::Colour(0xff000000);
    knob.arcColour = juce::Colour(0xffc5d612);
    knob.innerColour = juce::Colour(0xff262626);
    knob.nameLabel.setColour(juce::Label::textColourId, juce::Colour(0xfff5fffa));
    knob.valueLabel.setColour(juce::Label::textColourId, juce::Colour(0xff9e9e9e));
}

TEST(ParameterRotary, ADragReachesExactlyTheHundredAndOnePositions)
{
    ParameterRotary knob("Threshold", "dB", 0, -60.0f, 0.0f);
    knob.setBounds(0, 0, 200, 40);
    std::set<float> allowed;
    for (int i = 0; i <= 100; ++i)
        allowed.insert(knob.ProportionToValue(float(double(i) * 0.01)));

    knob.value.Set(-60.0f);
    const juce::Point<float> down(20.0f, 20.0f);
    knob.mouseDown(MouseAt(knob, down, down));
    std::set<float> reached;
    // Right and up both count; 250 pixels span the whole range.
    for (int dx = -20; dx <= 280; ++dx)
    {
        knob.mouseDrag(MouseAt(knob, down + juce::Point<float>(float(dx), 0.0f), down, true));
        reached.insert(knob.value.Get());
    }
    knob.mouseUp(MouseAt(knob, down, down, true));

    EXPECT_EQ(reached, allowed);
    knob.value.Set(-30.0f);
    knob.mouseDown(MouseAt(knob, down, down));
    knob.mouseDrag(MouseAt(knob, down + juce::Point<float>(0.0f, -25.0f), down, true));
    knob.mouseUp(MouseAt(knob, down, down, true));
    EXPECT_FLOAT_EQ(knob.value.Get(), knob.ProportionToValue(0.6f));
}

TEST(ParameterRotary, ValueTexts)
{
    struct Case { float value; const char* unit; const char* text; };
    const Case cases[] = { { -60.0f, "dB", "-60.0dB" }, { 3.0f, ":1", "3.0:1" }, { 12.5f, "dB", "12.5dB" },
                           { 0.0f, "dB", "0.0dB" }, { 250.0f, "ms", "250.0ms" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ParameterRotary knob("Name", c.unit, 0, -100.0f, 300.0f);
        knob.value.Set(c.value);
        EXPECT_EQ(knob.GetValueText(), juce::String(c.text));
        EXPECT_EQ(knob.valueLabel.getText(), juce::String(c.text));
    }
}

TEST(ParameterRotary, AValueOutsideTheBoundsPinsTheArcWhileTheLabelShowsIt)
{
    ParameterRotary knob("Gain", "dB", 0, -60.0f, 0.0f);
    knob.value.Set(10.0f);
    EXPECT_DOUBLE_EQ(knob.getValue(), 1.0);
    EXPECT_EQ(knob.valueLabel.getText(), "10.0dB");
    knob.value.Set(-80.0f);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.0);
    EXPECT_EQ(knob.valueLabel.getText(), "-80.0dB");
    // An outside set moves the slider without calling back into the value.
    EXPECT_FLOAT_EQ(knob.value.Get(), -80.0f);
}

TEST(ParameterRotary, SettingTheSameValueUpdatesAndRepaintsNothing)
{
    ParameterRotary knob("Gain", "dB", 0, -60.0f, 0.0f);
    knob.setBounds(0, 0, 200, 40);
    knob.value.Set(-12.0f);
    auto& repaints = plexo::test::CountRepaints(knob);
    int changes = 0;
    sigslot::scoped_connection c = knob.value.Changed.connect([&] { ++changes; });

    knob.value.Set(-12.0f);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(repaints.count, 0);

    knob.value.Set(-6.0f);
    EXPECT_EQ(changes, 1);
    EXPECT_GT(repaints.count, 0);
    knob.setCachedComponentImage(nullptr);
}

TEST(ParameterRotary, LabelLayouts)
{
    struct Case { int layout, w, h; juce::Rectangle<int> name, value; };
    const Case cases[] = {
        { 0, 200, 40, { 45, 2, 155, 25 }, { 45, 27, 155, 13 } },
        { 1, 60, 92, { 0, 62, 60, 25 }, { 0, 87, 60, 5 } },
        { 2, 80, 80, { 0, 2, 80, 25 }, { 0, 27, 80, 15 } },
        { 0, 30, 40, { 30, 2, 0, 25 }, { 30, 27, 0, 13 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " " << c.w << "x" << c.h);
        ParameterRotary knob("Ratio", ":1", c.layout, 1.0f, 20.0f);
        knob.setBounds(0, 0, c.w, c.h);
        EXPECT_EQ(knob.nameLabel.getBounds(), c.name);
        EXPECT_EQ(knob.valueLabel.getBounds(), c.value);
        EXPECT_EQ(knob.nameLabel.getJustificationType(),
                  c.layout == 0 ? juce::Justification::topLeft : juce::Justification::centred);
    }
}

TEST(ParameterRotary, DisabledKnobIsHalfOpaque)
{
    juce::Component parent;
    ParameterRotary knob("Gain", "dB", 0, -60.0f, 0.0f);
    parent.addAndMakeVisible(knob);
    knob.setEnabled(false);
    EXPECT_NEAR(knob.getAlpha(), 0.5f, 0.01f); // alpha is kept in 8 bits
    knob.setEnabled(true);
    EXPECT_NEAR(knob.getAlpha(), 1.0f, 0.01f);
    parent.setEnabled(false);
    EXPECT_NEAR(knob.getAlpha(), 0.5f, 0.01f); // alpha is kept in 8 bits
}

TEST(ParameterRotary, EqualBoundsAndNotANumberGiveNoNaN)
{
    ParameterRotary flat("Flat", "dB", 0, 5.0f, 5.0f);
    flat.setBounds(0, 0, 200, 40);
    EXPECT_FLOAT_EQ(flat.ValueToProportion(7.0f), 0.0f);
    flat.value.Set(7.0f);
    EXPECT_DOUBLE_EQ(flat.getValue(), 0.0);
    const juce::Point<float> down(20.0f, 20.0f);
    flat.mouseDown(MouseAt(flat, down, down));
    flat.mouseDrag(MouseAt(flat, down + juce::Point<float>(100.0f, 0.0f), down, true));
    flat.mouseUp(MouseAt(flat, down, down, true));
    EXPECT_FLOAT_EQ(flat.value.Get(), 5.0f);

    ParameterRotary knob("Gain", "dB", 0, -60.0f, 0.0f);
    knob.setBounds(0, 0, 200, 40);
    knob.value.Set(-30.0f);
    knob.value.Set(std::nanf(""));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.5); // the arc stays where it was
    EXPECT_TRUE(knob.valueLabel.getText().startsWithIgnoreCase("nan"));
    knob.value.Set(INFINITY);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.5);

    juce::Image image(juce::Image::ARGB, 200, 40, true);
    juce::Graphics g(image);
    knob.paint(g); // paints from the slider's position, which stayed finite
}

TEST(ParameterRotary, ThePointerHidesDuringADragAndReturnsToThePress)
{
    plexo::test::Backdrop window;
    window.setBounds(100, 100, 300, 120);
    ParameterRotary knob("Threshold", "dB", 0, -60.0f, 0.0f);
    knob.setBounds(20, 20, 200, 40);
    window.addAndMakeVisible(knob);
    window.addToDesktop(0);
    window.setVisible(true);

    const juce::Point<int> press(130, 140);
    juce::Desktop::setMousePosition(press);
    const auto start = juce::Desktop::getInstance().getMousePosition();
    if (start != press)
        GTEST_SKIP() << "the display does not move the pointer";

    const juce::Point<float> down(10.0f, 20.0f);
    knob.mouseDown(MouseAt(knob, down, down));
    EXPECT_EQ(knob.dragStartPosition, press);
    EXPECT_TRUE(knob.getMouseCursor() == juce::MouseCursor::NoCursor);

    juce::Desktop::setMousePosition({ 400, 20 });
    knob.mouseDrag(MouseAt(knob, { 310.0f, -100.0f }, down, true));
    knob.mouseUp(MouseAt(knob, { 310.0f, -100.0f }, down, true));

    EXPECT_EQ(juce::Desktop::getInstance().getMousePosition(), press);
    EXPECT_TRUE(knob.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_FLOAT_EQ(knob.value.Get(), 0.0f);
    window.removeFromDesktop();
}

TEST(ParameterRotary, Screenshots)
{
    plexo::test::Backdrop backdrop;
    backdrop.setSize(320, 130);
    ParameterRotary beside("Threshold", "dB", 0, -60.0f, 0.0f);
    ParameterRotary under("Pan", "", 1, 0.0f, 1.0f);
    for (auto* knob : { &beside, &under })
    {
        ColourAsPanel(*knob);
        backdrop.addAndMakeVisible(*knob);
    }
    beside.setBounds(10, 10, 200, 40);
    beside.value.Set(-18.0f);
    under.setBounds(230, 10, 68, 110);
    under.value.Set(0.75f);

    const auto file = plexo::test::SaveScreenshot(backdrop, "ParameterRotary");
    EXPECT_TRUE(file.existsAsFile());

    // The arc starts at the bottom and runs clockwise: at -18 dB (0.7) the left edge is lit, the right is not.
    const auto image = backdrop.createComponentSnapshot(backdrop.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(10 + 2, 10 + 20).getARGB(), 0xffc5d612u);
    EXPECT_NE(image.getPixelAt(10 + 37, 10 + 20).getARGB(), 0xffc5d612u);
    EXPECT_EQ(image.getPixelAt(10 + 20, 10 + 20).getARGB(), 0xff262626u);
}

// The panning knob reads left, centre and right amounts and lights its arc from the top towards the side it
// points to; the slope knob moves in whole filter orders of 6 dB per octave and says so.
TEST(ParameterRotary, PanAndSlopeRotary)
{
    struct PanCase { float value; const char* text; };
    const PanCase panCases[] = { { 0.5f, "C" }, { 0.0f, "L100" }, { 0.25f, "L50" }, { 1.0f, "R100" },
                                 { 0.8f, "R60" }, { 0.502f, "C" }, { 1.5f, "R100" } };
    PanRotary pan("Pan", "", 1);
    EXPECT_EQ(pan.minimum, 0.0f);
    EXPECT_EQ(pan.maximum, 1.0f);
    for (const auto& c : panCases)
    {
        SCOPED_TRACE(c.text);
        pan.value.Set(c.value);
        EXPECT_EQ(pan.valueLabel.getText(), juce::String(c.text));
    }

    SlopeRotary slope("Slope", "", 0, 6.0f, 24.0f);
    std::set<float> reached;
    for (int i = 0; i <= 100; ++i)
        reached.insert(slope.ProportionToValue(float(double(i) * 0.01)));
    EXPECT_EQ(reached, (std::set<float> { 6.0f, 12.0f, 18.0f, 24.0f }));
    slope.setValue(0.4, juce::sendNotificationSync); // a drag to 0.4 snaps to the nearest order
    EXPECT_EQ(slope.value.Get(), 12.0f);
    EXPECT_EQ(slope.valueLabel.getText(), "12 dB/oct");
    slope.value.Set(24.0f);
    EXPECT_DOUBLE_EQ(slope.getValue(), 1.0);
    EXPECT_EQ(slope.valueLabel.getText(), "24 dB/oct");

    // Screenshots: pan knobs a quarter to the left, at the centre and a quarter to the right, and a slope knob.
    plexo::test::Backdrop backdrop;
    backdrop.setSize(410, 130);
    PanRotary left("Pan", "", 1), centre("Pan", "", 1), right("Pan", "", 1);
    int x = 10;
    for (auto* knob : { &left, &centre, &right })
    {
        ColourAsPanel(*knob);
        backdrop.addAndMakeVisible(*knob);
        knob->setBounds(x, 10, 68, 110);
        x += 80;
    }
    left.value.Set(0.25f);
    centre.value.Set(0.5f);
    right.value.Set(0.75f);
    ColourAsPanel(slope);
    backdrop.addAndMakeVisible(slope);
    slope.setBounds(250, 10, 150, 40);
    slope.value.Set(12.0f);
    EXPECT_TRUE(plexo::test::SaveScreenshot(right, "PanRotary").existsAsFile());
    EXPECT_TRUE(plexo::test::SaveScreenshot(slope, "SlopeRotary").existsAsFile());
    EXPECT_TRUE(plexo::test::SaveScreenshot(backdrop, "PanAndSlopeRotary").existsAsFile());

    // The arc is read in the middle of its ring at angles well away from its ends (0 up, clockwise, in
    // degrees), so the smoothing of its edges does not matter: a pixel is lit when it is nearer the arc's colour
    // than the disc's.
    const auto image = backdrop.createComponentSnapshot(backdrop.getLocalBounds());
    const auto lit = [&](const ParameterRotary& knob, float degrees) {
        const float r = 34.0f - std::max(34.0f / 6.0f, 3.0f) / 2.0f;
        const float a = juce::degreesToRadians(degrees);
        const auto c = image.getPixelAt(knob.getX() + juce::roundToInt(34.0f + r * std::sin(a)),
                                        knob.getY() + juce::roundToInt(34.0f - r * std::cos(a)));
        const auto distance = [&c](juce::Colour o) {
            return std::abs(c.getRed() - o.getRed()) + std::abs(c.getGreen() - o.getGreen())
                   + std::abs(c.getBlue() - o.getBlue());
        };
        return distance(knob.arcColour) < distance(knob.outerColour);
    };
    struct ArcCase { const PanRotary* knob; const char* name; std::vector<float> litAt, darkAt; };
    const ArcCase arcCases[] = {
        { &left, "left", { 285.0f, 315.0f, 345.0f }, { 15.0f, 90.0f, 180.0f, 255.0f } },
        { &centre, "centre", {}, { 15.0f, 90.0f, 180.0f, 270.0f, 345.0f } },
        { &right, "right", { 15.0f, 45.0f, 75.0f }, { 105.0f, 180.0f, 270.0f, 345.0f } },
    };
    for (const auto& c : arcCases)
    {
        SCOPED_TRACE(c.name);
        for (const float degrees : c.litAt)
            EXPECT_TRUE(lit(*c.knob, degrees)) << degrees;
        for (const float degrees : c.darkAt)
            EXPECT_FALSE(lit(*c.knob, degrees)) << degrees;
    }
}

} // namespace rotary_tests
