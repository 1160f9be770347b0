// The exciter's decorative trace (regions, re-rolling, level factor, wide graphs) and the pan bars.

#include "ui/toolkit/BrisaExciterGraph.h"
#include "ui/toolkit/PanningGraph.h"

#include "Screenshot.h"
#include "ui/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace exciter_panning_tests {

// Checks the pan bars as whole-pixel rectangles and the exciter's trace as column heights above
// the middle. The exciter rolls its column amplitudes at random, so the tests read them back and
// check how amount, level and region turn them into heights, or compare them before and after a
// change to see what was rolled again. Properties are set after the size and the results are read
// straight from the graph, without a timer.
const juce::Colour graphColour(0xffbdff00);

float FromDB(float db) { return std::pow(10.0f, db / 20.0f); }

TEST(ExciterPanningGraphs, PanBars)
{
    struct Case { float pan; std::vector<juce::Rectangle<int>> bars; };
    // The centre line covers x 114 and 115 and leaves 99 pixels on each side inside 15-pixel
    // margins. A bar's length is 99 * 2 * |pan - 0.5|, rounded down: 0.25 gives 49, ending at 114,
    // and 0.51 gives 1. At 0.5 there is no bar at all.
    const Case cases[] = { { 0.25f, { { 65, 30, 49, 35 } } }, { 1.0f, { { 116, 30, 99, 35 } } },
                           { 0.0f, { { 15, 30, 99, 35 } } },  { 0.5f, {} },
                           { 0.51f, { { 116, 30, 1, 35 } } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pan);
        PanningGraph graph(graphColour);
        graph.setSize(230, 95);
        EXPECT_TRUE(graph.GetBars().empty()); // nothing until a pan changes
        // Bars appear only after a change, so another value goes in first; c.pan is then a change
        // whatever the pan started at.
        graph.pan.Set(0.3f);
        graph.pan.Set(c.pan);
        EXPECT_EQ(graph.GetBars(), c.bars);
        EXPECT_EQ(graph.GetCentreLine(), juce::Rectangle<int>(114, 15, 2, 65));
    }
}

TEST(ExciterPanningGraphs, StereoPanBarsTouch)
{
    PanningGraph graph(graphColour);
    graph.setSize(230, 95);
    graph.stereo.Set(true);
    graph.leftPan.Set(0.5f);
    graph.leftPan.Set(0.0f);
    graph.rightPan.Set(1.0f);
    graph.pan.Set(0.8f); // not drawn in stereo
    // The left pan fills the upper row, y 12 to 47, and the right pan the lower one, which starts
    // at 47, so they meet without a gap.
    const std::vector<juce::Rectangle<int>> expected { { 15, 12, 99, 35 }, { 116, 47, 99, 35 } };
    EXPECT_EQ(graph.GetBars(), expected);

    PanningGraph tiny(graphColour);
    tiny.setSize(10, 10);
    tiny.pan.Set(1.0f);
    // The margins exceed the 10-pixel size, so the inner width and height count as 0 and not as
    // negative: x is 15 + 0 - 1 = 14, with height 0.
    EXPECT_EQ(tiny.GetCentreLine(), juce::Rectangle<int>(14, 15, 2, 0));
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(image);
    // Painting with no room for a bar has to get through without failing.
    tiny.paint(g);
}

struct Exciter
{
    explicit Exciter(int w = 300, int h = 150) : graph(graphColour) { graph.setSize(w, h); }

    /** How far each column rises above the middle. */
    std::vector<float> Heights() const
    {
        std::vector<float> heights;
        // Pixel y grows downwards, so subtracting from the middle makes a rise positive.
        for (const auto& p : graph.GetTracePoints())
            heights.push_back(float(graph.getHeight()) / 2.0f - p.y);
        return heights;
    }

    BrisaExciterGraph graph;
};

TEST(ExciterPanningGraphs, WithBothRegionsOffTheTraceIsTheCentreLine)
{
    Exciter e;
    e.graph.bassoloAmount.Set(1.0f);
    e.graph.sheenexTune.Set(0.5f);
    e.graph.level.Set(FromDB(3.0f));
    // One column per 10 pixels, both ends included: 300 / 10 + 1 = 31.
    ASSERT_EQ(e.graph.GetTracePoints().size(), 31u);
    for (const float h : e.Heights())
        EXPECT_FLOAT_EQ(h, 0.0f);
    EXPECT_FLOAT_EQ(e.graph.GetTrace().getBounds().getHeight(), 0.0f);
}

TEST(ExciterPanningGraphs, TheLevelScalesTheTraceBetweenAQuarterAndFull)
{
    // The factor is (dB + 60) / 66, held between 0.25 and 1: -27 dB gives 33 / 66 = 0.5, and -43.5
    // dB gives just 0.25.
    struct Case { float db; float k; };
    for (const auto c : { Case { -100.0f, 0.25f }, Case { -43.5f, 0.25f }, Case { -27.0f, 0.5f }, Case { 6.0f, 1.0f },
                          Case { 12.0f, 1.0f } })
    {
        SCOPED_TRACE(c.db);
        Exciter e;
        e.graph.bassoloAmount.Set(1.0f);
        e.graph.bassoloTune.Set(1.0f); // the left region ends at 0.4 w + 10 = 130
        e.graph.bassoloOn.Set(true);
        // The -100 case passes a level of exactly 0, which has no finite logarithm, instead of a
        // very small gain.
        e.graph.level.Set(c.db <= -100.0f ? 0.0f : FromDB(c.db));
        const auto heights = e.Heights();
        const auto& u = e.graph.GetAmplitudes();
        for (size_t i = 0; i < heights.size(); ++i)
        {
            // Columns 0 to 12 lie left of 130 and carry heights; column 13 sits on the border and
            // is already flat.
            const float expected = i * 10 < 130 ? 50.0f * u[i] * c.k : 0.0f;
            EXPECT_NEAR(heights[i], expected, 1.0e-3f) << "column " << i;
        }
    }
}

TEST(ExciterPanningGraphs, AmountsRescaleWhileTunesAndSwitchesReRollTheirRegion)
{
    Exciter e;
    e.graph.bassoloAmount.Set(1.0f);
    e.graph.sheenexAmount.Set(1.0f);
    e.graph.bassoloTune.Set(0.5f);  // left region x < 70
    e.graph.sheenexTune.Set(0.5f);  // right region x > 230
    e.graph.bassoloOn.Set(true);
    e.graph.sheenexOn.Set(true);
    e.graph.level.Set(FromDB(6.0f));
    // This is a copy, so it still holds the first roll when later changes replace the graph's own
    // amplitudes.
    const auto u = e.graph.GetAmplitudes();
    const auto heights = e.Heights();

    e.graph.bassoloAmount.Set(0.5f);
    EXPECT_EQ(e.graph.GetAmplitudes(), u);
    const auto halved = e.Heights();
    // Only columns 0 to 6 belong to the left region, so only they are halved; the right region and
    // the flat middle stay as they were.
    for (size_t i = 0; i < heights.size(); ++i)
        EXPECT_NEAR(halved[i], i * 10 < 70 ? heights[i] * 0.5f : heights[i], 1.0e-3f) << i;

    e.graph.bassoloTune.Set(0.45f); // re-rolls the left only
    const auto& rerolled = e.graph.GetAmplitudes();
    // Columns from 24 on lie right of 230, in the region whose tune did not change, so they must
    // match exactly.
    for (size_t i = 24; i < u.size(); ++i)
        EXPECT_EQ(rerolled[i], u[i]) << i;
    int changed = 0;
    for (size_t i = 0; i < 7; ++i)
        changed += rerolled[i] != u[i] ? 1 : 0;
    // One changed column is enough, as a new roll may repeat a value.
    EXPECT_GT(changed, 0);

    // A drift under 0.1 dB keeps the heights; a bigger move re-rolls both regions.
    const auto kept = e.graph.GetAmplitudes();
    e.graph.level.Set(FromDB(5.95f));
    EXPECT_EQ(e.graph.GetAmplitudes(), kept);
    e.graph.level.Set(FromDB(4.0f));
    // From 6 to 4 dB is well past the 0.1 dB limit, whereas 5.95 dB was only 0.05 away.
    EXPECT_NE(e.graph.GetAmplitudes(), kept);
}

TEST(ExciterPanningGraphs, AWideGraphRebuildsEveryColumn)
{
    Exciter e(1200, 150);
    e.graph.bassoloTune.Set(1.0f);
    // A lower tune widens the right region: 0 gives it the full 0.4 of the width, while 0.5 on a
    // 300-pixel graph gives half of that.
    e.graph.sheenexTune.Set(0.0f);
    e.graph.bassoloAmount.Set(1.0f);
    e.graph.sheenexAmount.Set(1.0f);
    e.graph.bassoloOn.Set(true);
    e.graph.sheenexOn.Set(true);
    e.graph.level.Set(1.0f);
    EXPECT_EQ(e.graph.GetAmplitudes().size(), 121u);
    ASSERT_EQ(e.graph.GetTracePoints().size(), 121u);
    EXPECT_FLOAT_EQ(e.graph.GetTracePoints().back().x, 1200.0f);
    // The right region starts at (1200 - 10) - 0.4 * 1200 = 710; its last columns carry heights too.
    EXPECT_GT(e.Heights()[115] + e.Heights()[118] + e.Heights()[120], 0.0f);

    e.graph.setSize(400, 150);
    // After the resize a tune change rebuilds the trace, and the count must follow the new width:
    // 400 / 10 + 1 = 41, with none of the 121 old columns left.
    e.graph.sheenexTune.Set(0.2f);
    EXPECT_EQ(e.graph.GetTracePoints().size(), 41u);
}

TEST(ExciterPanningGraphs, Screenshots)
{
    plexo::test::Backdrop backdrop(juce::Colour(0xff262626));
    backdrop.setSize(560, 170);
    BrisaExciterGraph exciter(graphColour);
    PanningGraph panning(graphColour);
    backdrop.addAndMakeVisible(exciter);
    backdrop.addAndMakeVisible(panning);
    exciter.setBounds(10, 10, 300, 150);
    panning.setBounds(320, 37, 230, 95);

    // These tunes end the left region at 0.4 * 300 * 0.6 + 10 = 82 and start the right one at 290
    // - 0.4 * 300 * 0.6 = 218, so the picture shows a flat stretch between them.
    exciter.bassoloAmount.Set(0.8f);
    exciter.bassoloTune.Set(0.6f);
    exciter.sheenexAmount.Set(0.6f);
    exciter.sheenexTune.Set(0.4f);
    exciter.bassoloOn.Set(true);
    exciter.sheenexOn.Set(true);
    exciter.level.Set(FromDB(-6.0f));
    panning.pan.Set(0.25f);
    EXPECT_TRUE(plexo::test::SaveScreenshot(backdrop, "ExciterPanningGraphs").existsAsFile());
}

} // namespace exciter_panning_tests
