// The EQ, de-esser and high-pass response graphs, checked by their numbers: flat responses, band peaks, the
// Butterworth corner, the de-esser's dependence on being active, and filters that cannot be computed.

#include "ui/toolkit/FilterGraphs.h"

#include "Screenshot.h"
#include "ui/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace filter_tests {

using plexo::test::FlattenedPoints;

// Sets filter properties on the EQ, de-esser and high-pass graphs, then reads magnitudes, curve
// points and dots back as numbers. The graphs are 300 x 150, and y 75 is 0 dB for the EQ and
// high-pass curves, so a filter that does nothing must give a straight line there. The EQ and
// high-pass curves are built on request from the current properties, while the de-esser keeps a
// stored curve that changes only while it is active.
const juce::Colour graphColour(0xffbdff00);

double ToDB(double m) { return 20.0 * std::log10(m); }

// The assertions here end only this helper, at the first bad point; the calling test carries on.
// An empty path fails too, so a curve that was never built does not count as flat.
void ExpectFlatAt(const juce::Path& path, float y)
{
    const auto points = FlattenedPoints(path);
    ASSERT_FALSE(points.empty());
    for (const auto& p : points)
    {
        // NaN or infinity is caught on its own, so a failed filter computation is told apart from
        // a curve at the wrong height.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        ASSERT_NEAR(p.y, y, 0.01f) << "at x " << p.x;
    }
}

void SetBand1(EqGraph& eq, bool enabled, float frequency, float q, float gain)
{
    eq.band1Frequency.Set(frequency);
    eq.band1Q.Set(q);
    eq.band1Gain.Set(gain);
    // The switch comes last, so the band already has its frequency, Q and gain when it turns on.
    eq.band1Enabled.Set(enabled);
}

TEST(FilterGraphs, FrequencyAxis)
{
    // The axis is logarithmic from 20 to 22000 Hz: f = 20 * 1100^(x / width). The second function
    // is the inverse, so the two ends must map back to 0 and the full width.
    EXPECT_NEAR(plexo::graphs::ColumnFrequency(0.0, 1000.0), 20.0, 1e-9);
    EXPECT_NEAR(plexo::graphs::ColumnFrequency(1000.0, 1000.0), 22000.0, 1e-6);
    EXPECT_NEAR(plexo::graphs::FrequencyColumn(22000.0f, 1000.0f), 1000.0f, 0.01f);
    EXPECT_NEAR(plexo::graphs::FrequencyColumn(20.0f, 1000.0f), 0.0f, 1e-4f);
}

TEST(FilterGraphs, EqWithEveryBandOffIsFlatWithoutDots)
{
    EqGraph eq(graphColour);
    eq.setSize(300, 150);
    ExpectFlatAt(eq.BuildCurve(), 75.0f);
    // A full set of values, including 12 dB of gain, has no effect while the band is off.
    SetBand1(eq, false, 1000.0f, 1.0f, 12.0f);
    eq.band2Frequency.Set(200.0f);
    ExpectFlatAt(eq.BuildCurve(), 75.0f);
    EXPECT_TRUE(eq.BuildDots().empty());
}

TEST(FilterGraphs, EqBandPeakReachesTheTopEdge)
{
    EqGraph eq(graphColour);
    eq.setSize(300, 150);
    SetBand1(eq, true, 1000.0f, 1.0f, 12.0f);
    EXPECT_NEAR(ToDB(eq.Magnitude(1000.0)), 12.0, 1e-3);
    const auto dots = eq.BuildDots();
    ASSERT_EQ(dots.size(), 1u);
    // 7.0030656 is ln(22000 / 20), the whole axis, so 1000 Hz sits at ln(50) / 7.003 * 300, about
    // 167.6.
    EXPECT_NEAR(dots[0].x, std::log(1000.0f / 20.0f) * 300.0f / 7.0030656f, 0.01f);
    // The plot spans -12 to 12 dB, 6.25 pixels per dB, so a 12 dB peak is exactly at the top edge.
    EXPECT_NEAR(dots[0].y, 0.0f, 0.01f);

    // Dots follow the combined response: a second band's cut at the same frequency lowers the first one's dot.
    eq.band2Frequency.Set(1000.0f);
    eq.band2Q.Set(1.0f);
    eq.band2Gain.Set(-6.0f);
    eq.band2Enabled.Set(true);
    const auto both = eq.BuildDots();
    ASSERT_EQ(both.size(), 2u);
    // 12 dB and -6 dB at one frequency add up to 6 dB, which is y 37.5 for both dots.
    EXPECT_NEAR(both[0].y, 150.0f - (6.0f + 12.0f) / 24.0f * 150.0f, 0.05f);
    EXPECT_FLOAT_EQ(both[0].y, both[1].y);
}

TEST(FilterGraphs, EqBandsThatCannotBeComputedAreFlat)
{
    // Q 0 (division by zero), and a band switched on before any frequency reached it.
    EqGraph zeroQ(graphColour);
    zeroQ.setSize(300, 150);
    SetBand1(zeroQ, true, 1000.0f, 0.0f, 12.0f);
    ExpectFlatAt(zeroQ.BuildCurve(), 75.0f);
    // A dot drawn for such a band has to lie on the flat line; the loop also passes if there is
    // none.
    for (const auto& dot : zeroQ.BuildDots())
        EXPECT_FLOAT_EQ(dot.y, 75.0f);

    EqGraph unset(graphColour);
    unset.setSize(300, 150);
    unset.band2Enabled.Set(true);
    ExpectFlatAt(unset.BuildCurve(), 75.0f);
    EXPECT_TRUE(unset.BuildDots().empty()); // 0 Hz has no place on the axis

    juce::Image image(juce::Image::ARGB, 300, 150, true);
    juce::Graphics g(image);
    // Painting has to cope with both bands that have no usable filter.
    zeroQ.paint(g);
    unset.paint(g);
}

TEST(FilterGraphs, HighPassCornerAndSlope)
{
    HighPassGraph hp(graphColour);
    hp.setSize(300, 150);
    hp.frequency.Set(100.0f);
    hp.slope.Set(6.0f);
    // The corner of a Butterworth filter is 3 dB down, whatever its order.
    EXPECT_NEAR(ToDB(hp.Magnitude(100.0)), -3.0, 0.1);
    // 25 and 50 Hz are an octave apart and well below the corner, where a second-order high-pass
    // falls by 12 dB per octave.
    EXPECT_NEAR(ToDB(hp.Magnitude(25.0)) - ToDB(hp.Magnitude(50.0)), -12.0, 0.5);
    EXPECT_NEAR(ToDB(hp.Magnitude(10000.0)), 0.0, 0.05);
    hp.slope.Set(12.0f);
    // Doubling the slope value applies the filter twice, so the corner loss doubles from 3 to 6
    // dB.
    EXPECT_NEAR(ToDB(hp.Magnitude(100.0)), -6.0, 0.2);

    const auto points = FlattenedPoints(hp.BuildCurve());
    ASSERT_FALSE(points.empty());
    // The last point is at 22000 Hz, far above the corner, where the response is back at 0 dB.
    EXPECT_NEAR(points.back().y, 75.0f, 0.1f);
    EXPECT_GT(points.front().y, 140.0f); // 20 Hz, more than 50 dB down at slope 12
}

TEST(FilterGraphs, HighPassWithSlopeZeroIsFlat)
{
    HighPassGraph before(graphColour);
    before.setSize(300, 150);
    before.slope.Set(6.0f);
    ExpectFlatAt(before.BuildCurve(), 75.0f); // no cut-off yet

    HighPassGraph hp(graphColour);
    hp.setSize(300, 150);
    hp.frequency.Set(400.0f);
    // A cut-off without a slope leaves the signal unfiltered, just as a slope without a cut-off
    // does above.
    ExpectFlatAt(hp.BuildCurve(), 75.0f);
}

TEST(FilterGraphs, DeesserFollowsItsPropertiesOnlyWhileActive)
{
    DeesserGraph d(graphColour);
    d.setSize(300, 150);
    d.frequency.Set(6000.0f);
    d.depth.Set(10.0f);
    EXPECT_TRUE(d.GetCurve().isEmpty());

    // Switching on builds the curve from the frequency and depth that were set while inactive.
    d.active.Set(true);
    ASSERT_FALSE(d.GetCurve().isEmpty());
    // 10 dB of cut at the centre: p = (-10 + 12) / 24, less the threshold's offset (5 at 0 dB and 150 px).
    EXPECT_NEAR(d.GetDot().x, std::log(6000.0f / 20.0f) * 300.0f / 7.0030656f, 0.01f);
    EXPECT_NEAR(d.GetDot().y, 150.0f - 2.0f / 24.0f * 150.0f - 5.0f, 0.05f);

    // Both are copies, so they can be compared with the graph after its properties change.
    const juce::Path before = d.GetCurve();
    const auto dotBefore = d.GetDot();
    d.active.Set(false);
    d.depth.Set(3.0f);
    d.frequency.Set(3000.0f);
    EXPECT_TRUE(d.GetCurve() == before);
    EXPECT_EQ(d.GetDot(), dotBefore);
    d.active.Set(true);
    // Switching on again applies the 3 dB and 3000 Hz that were held back in the meantime.
    EXPECT_FALSE(d.GetCurve() == before);
}

TEST(FilterGraphs, DeesserWithoutDepthIsAStraightLineSetByTheThreshold)
{
    struct Case { float threshold; float y; };
    // Without depth the line starts from the middle, 75, and the threshold lifts it by 5 pixels
    // plus half a pixel per dB below zero: -30 dB gives 75 - 5 - 15 = 55.
    for (const auto c : { Case { 0.0f, 70.0f }, Case { -60.0f, 40.0f }, Case { -30.0f, 55.0f } })
    {
        SCOPED_TRACE(c.threshold);
        DeesserGraph d(graphColour);
        d.setSize(300, 150);
        d.frequency.Set(5000.0f);
        d.threshold.Set(c.threshold);
        d.active.Set(true);
        ExpectFlatAt(d.GetCurve(), c.y);
        EXPECT_FLOAT_EQ(d.GetDot().y, c.y);
    }
}

TEST(FilterGraphs, Screenshots)
{
    plexo::test::Backdrop backdrop(juce::Colour(0xff262626));
    backdrop.setSize(940, 170);
    EqGraph eq(graphColour);
    DeesserGraph deesser(graphColour);
    HighPassGraph highPass(graphColour);
    backdrop.addAndMakeVisible(eq);
    backdrop.addAndMakeVisible(deesser);
    backdrop.addAndMakeVisible(highPass);
    eq.setBounds(10, 10, 300, 150);
    deesser.setBounds(320, 10, 300, 150);
    highPass.setBounds(630, 10, 300, 150);

    SetBand1(eq, true, 120.0f, 1.0f, 6.0f);
    eq.band2Frequency.Set(1000.0f);
    eq.band2Q.Set(2.0f);
    eq.band2Gain.Set(-8.0f);
    eq.band2Enabled.Set(true);
    eq.band3Frequency.Set(8000.0f);
    eq.band3Q.Set(0.7f);
    eq.band3Gain.Set(4.0f);
    eq.band3Enabled.Set(true);

    deesser.frequency.Set(6000.0f);
    deesser.depth.Set(8.0f);
    deesser.threshold.Set(-20.0f);
    // Activation comes last and takes in the three values above at once. The dot lands at 150 - 4
    // / 24 * 150 - 15 = 110, where 15 is the offset for a -20 dB threshold.
    deesser.active.Set(true);

    highPass.frequency.Set(120.0f);
    highPass.slope.Set(12.0f);
    EXPECT_TRUE(plexo::test::SaveScreenshot(backdrop, "FilterGraphs").existsAsFile());
}

} // namespace filter_tests
