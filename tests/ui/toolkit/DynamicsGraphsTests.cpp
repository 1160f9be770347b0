// The compressor curve with its level dot and the noise gate's scrolling level trace under its threshold lines.

#include "ui/toolkit/CompressorGraph.h"
#include "ui/toolkit/NoiseGateGraph.h"

#include "Screenshot.h"
#include "ui/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace dynamics_tests {

using plexo::test::FlattenedPoints;

// Feeds thresholds, ratios and levels to the compressor and noise gate graphs and compares their
// geometry with positions worked out here. Levels go in as linear gain, made from decibels, while
// thresholds go in as decibels. The compressor's curve and dot can be read right after a property
// is set. The gate must be shown first, and its timer callback is called by hand to take in a
// level, so the order is show, set, tick, read.
float FromDB(float db) { return std::pow(10.0f, db / 20.0f); }

/** The compressor plot's axes on a w x h graph. */
struct Axes
{
    float w, h;
    // On a 300-pixel graph -60 dB lands at 10 and 6 dB at 290: 66 dB over 280 pixels, about 4.24
    // pixels per dB.
    float X(float db) const { return (db + 60.0f) * (w - 20.0f) / 66.0f + 10.0f; }
    // Pixel y grows downwards, so louder is smaller: at height 150, -60 dB is at 140 and 6 dB at
    // 10, about 1.97 pixels per dB.
    float Y(float db) const { return (h - 10.0f) - (db + 60.0f) * (h - 20.0f) / 66.0f; }
};

/** Distance from a point to the flattened curve. */
float DistanceToCurve(const juce::Path& curve, juce::Point<float> p)
{
    // An empty curve leaves this huge value as the result, so a check for a small distance fails
    // instead of passing by accident.
    float best = 1.0e9f;
    for (juce::PathFlatteningIterator it(curve); it.next();)
    {
        const juce::Line<float> segment(it.x1, it.y1, it.x2, it.y2);
        juce::Point<float> nearest;
        // The distance is to the finite segment, ends included, not to the endless line through
        // it. The call also writes the nearest point, which is not needed here.
        best = std::min(best, segment.getDistanceFromPoint(p, nearest));
    }
    return best;
}

struct Compressor
{
    Compressor(int w, int h, float threshold, float ratio, float gain = 0.0f) : graph(juce::Colour(0xffbdff00))
    {
        graph.setSize(w, h);
        graph.threshold.Set(threshold);
        graph.gain.Set(gain);
        graph.ratio.Set(ratio);
    }
    CompressorGraph graph;
};

TEST(DynamicsGraphs, CompressorCurveFollowsThresholdRatioAndGain)
{
    Compressor c(300, 150, -20.0f, 4.0f);
    const Axes axes { 300.0f, 150.0f };
    // Input -4 dB comes out at -16 dB; below the threshold the curve is the identity.
    const juce::Point<float> expected[] = { { axes.X(-4.0f), axes.Y(-16.0f) }, { axes.X(-60.0f), axes.Y(-60.0f) },
                                            { axes.X(6.0f), axes.Y(-13.5f) }, { axes.X(-40.0f), axes.Y(-40.0f) } };
    const auto points = FlattenedPoints(c.graph.GetCurve());
    for (const auto& e : expected)
    {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y);
        // Some point of the curve has to lie at the expected place. For the loudest input, 26 dB
        // over the threshold divided by 4 gives 6.5, so 6 dB comes out at -20 + 6.5 = -13.5 dB.
        EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](auto p) { return p.getDistanceFrom(e) < 0.01f; }));
    }

    // Gain is added after the compression: -4 dB in gives -16 dB, and 6 dB of gain lifts that to
    // -10 dB.
    Compressor withGain(300, 150, -20.0f, 4.0f, 6.0f);
    const auto raised = FlattenedPoints(withGain.graph.GetCurve());
    const juce::Point<float> lifted(axes.X(-4.0f), axes.Y(-10.0f));
    EXPECT_TRUE(std::any_of(raised.begin(), raised.end(), [&](auto p) { return p.getDistanceFrom(lifted) < 0.01f; }));
}

TEST(DynamicsGraphs, RatioZeroDrawsNoCurve)
{
    // The ratio divides the part above the threshold, so 0 has no curve. Changing the threshold or
    // level must not bring one up, but a usable ratio must, without the other values being set
    // again.
    Compressor c(300, 150, -20.0f, 0.0f);
    EXPECT_TRUE(c.graph.GetCurve().isEmpty());
    c.graph.threshold.Set(-30.0f);
    c.graph.level.Set(0.5f);
    EXPECT_TRUE(c.graph.GetCurve().isEmpty());
    c.graph.ratio.Set(2.0f);
    EXPECT_FALSE(c.graph.GetCurve().isEmpty());
}

TEST(DynamicsGraphs, TheDotSitsOnTheCurveAtTheLevel)
{
    const Axes axes { 300.0f, 150.0f };
    Compressor c(300, 150, -20.0f, 4.0f);
    // Silence (-100 dB) puts the dot on the first point.
    c.graph.level.Set(0.0f);
    EXPECT_LT(c.graph.GetDot().getDistanceFrom({ axes.X(-60.0f), axes.Y(-60.0f) }), 0.01f);
    // Louder than every output: the last point.
    c.graph.level.Set(FromDB(0.0f));
    EXPECT_LT(c.graph.GetDot().getDistanceFrom({ axes.X(6.0f), axes.Y(-13.5f) }), 0.01f);

    // The levels lie on both sides of the -20 dB threshold. Above it, outputs are packed four
    // times closer: at -15 dB even the last input, with its output of -13.5 dB, is within 2 dB.
    for (const float db : { -50.0f, -30.0f, -21.0f, -17.0f, -15.0f })
    {
        SCOPED_TRACE(db);
        c.graph.level.Set(FromDB(db));
        EXPECT_LT(DistanceToCurve(c.graph.GetCurve(), c.graph.GetDot()), 0.01f);
        // The last input whose output lies within 2 dB of the level.
        EXPECT_NEAR(c.graph.GetDot().y, axes.Y(db), 8.0f);
    }
}

TEST(DynamicsGraphs, ANarrowCompressorCollapsesToAVerticalLine)
{
    // At width 20 the two 10-pixel margins use up the whole width, so the scale is 0 and each
    // input lands on x = 10.
    Compressor c(20, 150, -20.0f, 4.0f);
    const auto points = FlattenedPoints(c.graph.GetCurve());
    ASSERT_FALSE(points.empty());
    for (const auto& p : points)
        EXPECT_FLOAT_EQ(p.x, 10.0f);
}

TEST(DynamicsGraphs, AKneeBetweenTwoInputsStaysOnTheCurve)
{
    // At 300 pixels one dB is 4.2 pixels, so no input lies within 2 pixels of a -20.5 dB knee; its control
    // point sits at the knee's output, and the curve never rises above its highest output.
    const Axes axes { 300.0f, 150.0f };
    Compressor c(300, 150, -20.5f, 4.0f);
    // The highest output is that of the 6 dB input: 26.5 / 4 - 20.5 = -13.875 dB. Higher on screen
    // means a smaller y, hence the greater-or-equal check.
    const float top = axes.Y((6.0f + 20.5f) / 4.0f - 20.5f);
    for (const auto& p : FlattenedPoints(c.graph.GetCurve()))
        EXPECT_GE(p.y, top - 0.01f);
}

struct Gate
{
    Gate(int w, int h) : graph(juce::Colour(0xffbdff00)) { graph.setSize(w, h); }
    NoiseGateGraph graph;
};

TEST(DynamicsGraphs, GateKeepsFiveSecondsOfSamples)
{
    struct Case { int width; size_t samples; int interval; };
    // One sample per 3 pixels and 5000 ms shared among them, both rounded down: 40 pixels gives 13
    // samples and 5000 / 13 = 384 ms. Width 2 gives no samples, so the timer must not start.
    const Case cases[] = { { 300, 100, 50 }, { 301, 100, 50 }, { 40, 13, 384 }, { 3, 1, 5000 }, { 2, 0, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        Gate gate(c.width, 140);
        EXPECT_FALSE(gate.graph.isTimerRunning());
        gate.graph.shown.Set(true);
        EXPECT_EQ(gate.graph.GetHistory().size(), c.samples);
        EXPECT_EQ(gate.graph.isTimerRunning(), c.interval > 0);
        if (c.interval > 0)
        {
            EXPECT_EQ(gate.graph.getTimerInterval(), c.interval);
        }
        // A tick adds a sample and drops the oldest, so the size stays the same. It is also called
        // for width 2, where the history is empty.
        gate.graph.timerCallback();
        EXPECT_EQ(gate.graph.GetHistory().size(), c.samples);
        for (const auto& s : gate.graph.GetHistory())
            EXPECT_FALSE(s.open);
    }
}

TEST(DynamicsGraphs, GateThresholdLines)
{
    struct Case { float threshold, hysteresis, openY, closeY; };
    const Case cases[] = { { -20.0f, 0.0f, 52.0f, 52.0f }, { -20.0f, 1.0f, 52.0f, 112.0f }, { 6.0f, 0.5f, 0.0f, 30.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.hysteresis);
        Gate gate(300, 140);
        gate.graph.shown.Set(true);
        gate.graph.threshold.Set(c.threshold);
        gate.graph.hysteresis.Set(c.hysteresis);
        EXPECT_FLOAT_EQ(gate.graph.GetThresholdY(), c.openY);
        EXPECT_FLOAT_EQ(gate.graph.GetCloseY(), c.closeY);
    }

    // While hidden the lines do not follow.
    Gate hidden(300, 140);
    hidden.graph.threshold.Set(-20.0f);
    EXPECT_FLOAT_EQ(hidden.graph.GetThresholdY(), 0.0f);
    // Showing the graph picks up the threshold that was set while it was hidden.
    hidden.graph.shown.Set(true);
    EXPECT_FLOAT_EQ(hidden.graph.GetThresholdY(), 52.0f);
    hidden.graph.shown.Set(false);
    hidden.graph.threshold.Set(-40.0f);
    // -40 dB would be at 92, but the hidden graph keeps the old line.
    EXPECT_FLOAT_EQ(hidden.graph.GetThresholdY(), 52.0f);
}

TEST(DynamicsGraphs, GateOpensAboveTheThresholdAndClosesBelowTheClosingLine)
{
    Gate gate(300, 140);
    gate.graph.shown.Set(true);
    gate.graph.threshold.Set(-20.0f);
    gate.graph.hysteresis.Set(0.5f); // closing at -35 dB
    struct Step { float db; bool open; };
    // A level exactly at the threshold sits below the opening line (the trace spans 66 dB, the lines 70 dB).
    const Step steps[] = { { -20.0f, false }, { -10.0f, true }, { -25.0f, true }, { -31.0f, true },
                           { -40.0f, false }, { -25.0f, false }, { -60.0f, false }, { 0.0f, true } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.db);
        gate.graph.level.Set(FromDB(s.db));
        gate.graph.timerCallback();
        EXPECT_EQ(gate.graph.GetHistory().back().open, s.open);
        const float p = std::clamp((s.db + 60.0f) / 66.0f, 0.0f, 1.0f);
        EXPECT_NEAR(gate.graph.GetHistory().back().y, 140.0f - p * 140.0f, 0.01f);
    }
    EXPECT_EQ(gate.graph.GetHistory().size(), 100u);
}

TEST(DynamicsGraphs, HidingStopsTheGateAndShowingStartsAfresh)
{
    Gate gate(300, 140);
    gate.graph.shown.Set(true);
    gate.graph.level.Set(1.0f);
    gate.graph.timerCallback();
    gate.graph.shown.Set(false);
    EXPECT_FALSE(gate.graph.isTimerRunning());
    // Hiding stops the timer but keeps the samples; the last one is still the 0 dB level.
    EXPECT_FLOAT_EQ(gate.graph.GetHistory().back().y, 140.0f - 60.0f / 66.0f * 140.0f);
    gate.graph.shown.Set(true);
    EXPECT_TRUE(gate.graph.isTimerRunning());
    // Showing again refills the history with samples on the bottom edge, so the old trace does not
    // return.
    for (const auto& s : gate.graph.GetHistory())
        EXPECT_FLOAT_EQ(s.y, 140.0f);
}

TEST(DynamicsGraphs, Screenshots)
{
    plexo::test::Backdrop backdrop(juce::Colour(0xff262626));
    backdrop.setSize(620, 170);
    CompressorGraph compressor(juce::Colour(0xffbdff00));
    NoiseGateGraph gate(juce::Colour(0xffbdff00));
    backdrop.addAndMakeVisible(compressor);
    backdrop.addAndMakeVisible(gate);
    compressor.setBounds(10, 10, 300, 150);
    gate.setBounds(310, 10, 300, 150);

    compressor.threshold.Set(-20.0f);
    compressor.ratio.Set(4.0f);
    compressor.gain.Set(3.0f);
    compressor.level.Set(FromDB(-10.0f));

    gate.shown.Set(true);
    gate.threshold.Set(-24.0f);
    gate.hysteresis.Set(0.4f);
    // 100 ticks replace the 100 samples of a 300-pixel gate. The level swings between -80 and -10
    // dB, across both threshold lines, so open and closed stretches appear.
    for (int i = 0; i < 100; ++i)
    {
        gate.level.Set(FromDB(-45.0f + 35.0f * std::sin(float(i) * 0.12f)));
        gate.timerCallback();
    }
    EXPECT_TRUE(plexo::test::SaveScreenshot(backdrop, "DynamicsGraphs").existsAsFile());
}

} // namespace dynamics_tests
