// The processing panels' frame, knob kinds and round switch.

#include "LookAndFeelTestSupport.h"
#include "support/Screenshot.h"
#include "ui/mixer/PlexoInputProcessingPanel.h"
#include "ui/toolkit/ToggleButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plexo::test {
namespace {

// Tests the knobs' conversions between position and value, the panel's layout and painting, and
// the round switch's presses. The knobs are called directly and their labels read back. A small
// panel subclass is laid out at a fixed size, then compared by rectangles and by the pixels of a
// snapshot. The switch gets its mouse events and timer ticks by hand, so no test here waits for
// real time or a message loop. The events made here carry no mouse buttons or modifier keys, and
// give the same point for the press and the current position.
juce::MouseEvent MouseAt(juce::Component& c, juce::Point<float> p)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                            juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

// Adds nothing to its base. It gives the knob tests a suite name of their own, which TEST_F takes
// from the fixture class.
class KnobKinds : public LookAndFeelFixture
{
};

TEST_F(KnobKinds, LawsTextsAndSafePositions)
{
    GateRangeRotary gate("RANGE", "dB", 0, -100.0f, 0.0f);
    // The law is a square: 0.5 gives -100 + 100 * 0.25 = -75, and 0.9 gives -100 + 100 * 0.81 =
    // -19. The way back takes the root.
    EXPECT_FLOAT_EQ(gate.ProportionToValue(0.5f), -75.0f);
    EXPECT_FLOAT_EQ(gate.ProportionToValue(0.9f), -19.0f);
    EXPECT_FLOAT_EQ(gate.ValueToProportion(-75.0f), 0.5f);

    AttackRotary attack("ATTACK", "ms", 0, 0.1f, 1000.0f);
    // The law is logarithmic: 0.1 to 1000 spans four decades, so the middle is two decades up, 0.1
    // * 100 = 10.
    EXPECT_NEAR(attack.ProportionToValue(0.5f), 10.0f, 1e-3);
    EXPECT_NEAR(attack.ValueToProportion(10.0f), 0.5f, 1e-6);
    // Zero has no logarithm, so it must be caught and placed at the start.
    EXPECT_EQ(attack.ValueToProportion(0.0f), 0.0f);
    attack.value.Set(12.5f);
    EXPECT_EQ(attack.valueLabel.getText(), "12.50ms");
    // A range that starts at zero has no number of decades. It is held as 0, and even the middle
    // value 5 then sits at position 0.
    AttackRotary fromZero("ATTACK", "ms", 0, 0.0f, 10.0f);
    EXPECT_EQ(fromZero.decades, 0.0f);
    EXPECT_EQ(fromZero.ValueToProportion(5.0f), 0.0f);

    RatioRotary ratio("RATIO", ":1", 0, 1.0f, 10.0f);
    // Another square law: 1 + 9 * 0.25 = 3.25.
    EXPECT_FLOAT_EQ(ratio.ProportionToValue(0.5f), 3.25f);
    EXPECT_FLOAT_EQ(ratio.ValueToProportion(3.25f), 0.5f);

    FrequencyRotary tune("TUNE", "Hz", 0, 60.0f, 312.0f);
    tune.value.Set(100.0f);
    EXPECT_EQ(tune.valueLabel.getText(), "100.0Hz");
    FrequencyRotary narrow("TUNE", "k", 0, 1.0f, 5.0f);
    narrow.value.Set(2.5f);
    // The same class shows 100 with one decimal but 2.5 with two.
    EXPECT_EQ(narrow.valueLabel.getText(), "2.50k");

    HysteresisRotary hysteresis("HYSTERESYS", "", 0, 0.0f, 1.0f);
    hysteresis.value.Set(0.5f);
    EXPECT_EQ(hysteresis.valueLabel.getText(), "50%");
    hysteresis.value.Set(0.999f);
    // The percentage is cut, not rounded: 99.9 shows as 99.
    EXPECT_EQ(hysteresis.valueLabel.getText(), "99%");

    // Records start all zero and may hold anything: every law gives a position in 0..1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ParameterRotary* knobs[] = { &gate, &attack, &fromZero, &ratio, &tune, &hysteresis };
    for (const auto* k : knobs)
        for (float v : { nan, inf, -inf, -1e9f, 1e9f, 0.0f, k->minimum - 1.0f, k->maximum + 1.0f })
        {
            const float p = k->ValueToProportion(v);
            EXPECT_TRUE(std::isfinite(p)) << k->getName() << " " << v;
            EXPECT_GE(p, 0.0f) << v;
            EXPECT_LE(p, 1.0f) << v;
        }
    // What cannot be placed goes to the start, and what lies above the range goes to the end.
    EXPECT_EQ(attack.ValueToProportion(nan), 0.0f);
    EXPECT_EQ(ratio.ValueToProportion(100.0f), 1.0f);
    attack.value.Set(0.0f);
    EXPECT_EQ(attack.getValue(), 0.0);
}

// The least a panel needs to be tested: a label, a switch and an empty graph, with a counter in
// place of a real refresh. The first page handed to the base is where the right arrow leads, the
// second is the left arrow's.
class TestPanel : public PlexoInputProcessingPanel
{
public:
    TestPanel(Property<BrisaProcessingPage>& page, Property<bool>& enabled)
        : PlexoInputProcessingPanel(page, enabled, "Compressor", kExciterPage, kNoiseGatePage, 0)
    {
        activeLabel.setText("ACTIVE", juce::dontSendNotification);
        addAndMakeVisible(activeLabel);
        addAndMakeVisible(activeSwitch);
        addAndMakeVisible(graph);
    }
    void RefreshActiveState() override { ++refreshes; }
    void paint(juce::Graphics& g) override
    {
        PlexoInputProcessingPanel::paint(g);
        // The graph is passed along because its visibility decides what is painted in its place.
        // The graph is a plain component that draws nothing, so this painting stays visible
        // beneath it.
        PaintGraphArea(g, &graph);
    }
    void resized() override
    {
        PlexoInputProcessingPanel::resized();
        PlaceActiveControls(getWidth(), activeLabel, activeSwitch);
        graph.setBounds(GraphBounds());
    }

    juce::Label activeLabel;
    ToggleButton activeSwitch { 0xffbdff00u, 0xff202020u };
    juce::Component graph;
    int refreshes = 0;
};

class ProcessingFrame : public LookAndFeelFixture
{
protected:
    // Both properties live in the fixture, so they outlive the panel that each test makes on its
    // stack.
    Property<BrisaProcessingPage> page { kNoiseGatePage };
    Property<bool> enabled { true };
};

TEST_F(ProcessingFrame, GridNavigationAndActiveControls)
{
    TestPanel panel(page, enabled);
    panel.setSize(609, 309);
    EXPECT_EQ(panel.navigation->getBounds(), juce::Rectangle<int>(185, 13, 312, 29));

    for (int i = 0; i < 6; ++i)
        panel.AddRotary("K" + juce::String(i), "dB", 0.0f, -10.0f, 0.0f);
    // The knobs came after setSize, so the layout is run again before their places are read.
    panel.resized();
    const int xs[] = { 241, 451 };
    const int ys[] = { 78, 147, 216 };
    // Columns start at 241 and 451. The left knob is 184 wide and ends at 425; the right one has
    // 609 - 451 = 158 up to the panel's edge. Knob 3 is in column 3 % 2 = 1 and row 3 / 2 = 1, at
    // (451, 147).
    const int widths[] = { 184, 158 }; // the right column gets what the row has left
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(panel.rotaries[i]->getBounds(), juce::Rectangle<int>(xs[i % 2], ys[i / 2], widths[i % 2], 43)) << i;
    EXPECT_EQ(panel.activeLabel.getBounds(), juce::Rectangle<int>(549, 14, 60, 28));
    EXPECT_EQ(panel.activeSwitch.getBounds(), juce::Rectangle<int>(511, 14, 28, 28));
    EXPECT_EQ(panel.graph.getBounds(), juce::Rectangle<int>(18, 71, 195, 205));
    auto& knob = static_cast<ParameterRotary&>(*panel.rotaries[0]);
    EXPECT_EQ(knob.arcColour, juce::Colour(0xffc5d612u));
    EXPECT_EQ(knob.outerColour, juce::Colour(0xff000000u));
    EXPECT_EQ(knob.innerColour, juce::Colour(0xff262626u));
    SaveScreenshot(panel, "processing_frame");

    // Hidden knobs: leading ones get nothing, later ones sit on the last visible knob; an odd count leaves the
    // last knob in the left column.
    panel.rotaries[0]->setVisible(false);
    panel.rotaries[3]->setVisible(false);
    // Knobs 1, 2, 4 and 5 remain and fill the grid in that order, so 5 takes the second row's
    // right cell. Knob 0 has no visible knob before it and gets an empty rectangle, while 3 shares
    // the place of 2.
    panel.resized();
    EXPECT_EQ(panel.rotaries[0]->getBounds(), juce::Rectangle<int>());
    EXPECT_EQ(panel.rotaries[1]->getBounds(), juce::Rectangle<int>(241, 78, 184, 43));
    EXPECT_EQ(panel.rotaries[2]->getBounds(), juce::Rectangle<int>(451, 78, 158, 43));
    EXPECT_EQ(panel.rotaries[3]->getBounds(), panel.rotaries[2]->getBounds());
    EXPECT_EQ(panel.rotaries[5]->getBounds(), juce::Rectangle<int>(451, 147, 158, 43));

    enabled.Set(false);
    // The count covers the panel's whole life, so adding knobs, laying them out and painting must
    // not refresh either.
    EXPECT_EQ(panel.refreshes, 1);
}

TEST_F(ProcessingFrame, ArrowsLeadToTheOtherPagesAndAHiddenGraphSaysDeactivated)
{
    TestPanel panel(page, enabled);
    panel.setSize(609, 309);
    auto& nav = *panel.navigation;
    EXPECT_EQ(nav.leftArrow.getBounds(), juce::Rectangle<int>(0, 0, 29, 29));
    EXPECT_EQ(nav.rightArrow.getBounds(), juce::Rectangle<int>(283, 0, 29, 29));
    // The handler is called directly because a triggered click would arrive only through the
    // message loop. Right comes first since the page starts at the noise gate, where going left
    // would change nothing.
    nav.buttonClicked(&nav.rightArrow);
    EXPECT_EQ(page.Get(), kExciterPage);
    nav.buttonClicked(&nav.leftArrow);
    EXPECT_EQ(page.Get(), kNoiseGatePage);

    // Scans the graph's rectangle, x 18 to 212 and y 71 to 275, for a pixel with red above 0x50.
    // The bare graph area must stay darker than that, so a brighter pixel means the message was
    // drawn. The limits repeat the bounds checked in the layout test and must change with them.
    auto greyIn = [&](const juce::Image& image) {
        for (int y = 71; y < 276; ++y)
            for (int x = 18; x < 213; ++x)
                if (image.getPixelAt(x, y).getRed() > 0x50)
                    return true;
        return false;
    };
    EXPECT_FALSE(greyIn(panel.createComponentSnapshot(panel.getLocalBounds())));
    panel.graph.setVisible(false);
    EXPECT_TRUE(greyIn(panel.createComponentSnapshot(panel.getLocalBounds())));
    SaveScreenshot(panel, "processing_frame_deactivated");
}

TEST_F(ProcessingFrame, ToggleButtonClicksAndLongPresses)
{
    ToggleButton b(0xffbdff00u, 0xff202020u);
    b.setSize(28, 28);
    int clicks = 0, longPresses = 0;
    // The connections are declared after the switch and the counters, so they are cut before
    // either goes away.
    sigslot::scoped_connection c1 = b.clicked.connect([&] { ++clicks; });
    sigslot::scoped_connection c2 = b.longPressed.connect([&] { ++longPresses; });

    for (int i = 0; i < 3; ++i)
    {
        b.mouseDown(MouseAt(b, { 14.0f, 14.0f }));
        // In the mode the switch starts with, no long press is timed and each release counts as a
        // click.
        EXPECT_FALSE(b.isTimerRunning());
        b.mouseUp(MouseAt(b, { 60.0f, 60.0f })); // released outside still counts
    }
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(longPresses, 0);
    // Clicks only send the signal. The switch does not turn itself on or off; its owner has to set
    // the state.
    EXPECT_FALSE(b.getToggleState());

    b.mode = 0;
    b.mouseDown(MouseAt(b, { 14.0f, 14.0f }));
    EXPECT_TRUE(b.isTimerRunning());
    // The tick is given by hand. The second one must not report the same press again, and the
    // release after a long press must not count as a click.
    b.timerCallback();
    b.timerCallback();
    b.mouseUp(MouseAt(b, { 14.0f, 14.0f }));
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(clicks, 3);

    b.mouseDown(MouseAt(b, { 14.0f, 14.0f }));
    b.mouseUp(MouseAt(b, { 14.0f, 14.0f }));
    // Released before any tick, the press is an ordinary click, and the timer must stop or it
    // would report a long press later.
    EXPECT_FALSE(b.isTimerRunning());
    EXPECT_EQ(clicks, 4);
    EXPECT_EQ(longPresses, 1);

    b.setToggleState(true, juce::dontSendNotification);
    SaveScreenshot(b, "toggle_button_on");
}

} // namespace
} // namespace plexo::test
