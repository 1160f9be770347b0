// The fill component: its three shapes, the margin, nothing for other shapes, repaint only on a change.

#include "LookAndFeelTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/toolkit/FillComponent.h"

namespace {

using plexo::test::Argb;

constexpr juce::uint32 red = 0xFFC82A1Du;

TEST(FillComponent, Shapes)
{
    struct Case
    {
        int shape;
        int margin;
        juce::uint32 corner, edge, centre;
    };
    const Case cases[] = {
        { 0, 0, red, red, red },
        { 1, 0, 0, red, red },  // corner size 10 rounds the corner off
        { 2, 0, 0, red, red },
        { 0, 5, 0, 0, red },    // the inset leaves the border empty
        { 3, 0, 0, 0, 0 },
        { -1, 0, 0, 0, 0 },
        { 0, 21, 0, 0, 0 },     // more than half the size: nothing
    };
    for (const auto& c : cases)
    {
        FillComponent fill(juce::Colour(red), c.shape, 10.0f);
        fill.margin = c.margin;
        fill.setSize(40, 40);
        const auto image = plexo::test::Draw(40, 40, [&](juce::Graphics& g) { fill.paint(g); });
        EXPECT_EQ(Argb(image, 0, 0), c.corner) << c.shape << " " << c.margin;
        EXPECT_EQ(Argb(image, 20, 1), c.edge) << c.shape << " " << c.margin;
        EXPECT_EQ(Argb(image, 20, 20), c.centre) << c.shape << " " << c.margin;
        if (c.margin == 5)
        {
            EXPECT_EQ(Argb(image, 5, 5), red);
        }
        if (c.shape == 1)
            plexo::test::SaveScreenshot(image, "fillcomponent-rounded");
    }
}

/** Counts its paints. */
class CountingFill : public FillComponent
{
public:
    CountingFill() : FillComponent(juce::Colour(red), 0, 0.0f) {}
    void paint(juce::Graphics& g) override
    {
        ++paints;
        FillComponent::paint(g);
    }
    int paints = 0;
};

TEST(FillComponent, RepaintsOnlyWhenTheColourChanges)
{
    CountingFill fill;
    fill.setBounds(50, 50, 40, 40);
    fill.addToDesktop(0);
    fill.setVisible(true);
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return fill.paints > 0; }));
    plexo::test::RunMessageLoopFor(100);

    // Setting the same colour must never paint. A late expose from the display server can repaint the window
    // now and then, so one quiet try out of three shows it: a fill that repainted on every set would paint in
    // all three.
    bool quiet = false;
    for (int attempt = 0; attempt < 3 && !quiet; ++attempt)
    {
        const int before = fill.paints;
        fill.colour.Set(juce::Colour(red));
        plexo::test::RunMessageLoopFor(150);
        quiet = fill.paints == before;
    }
    EXPECT_TRUE(quiet) << "the same colour repaints nothing";
    const int settled = fill.paints;

    fill.colour.Set(juce::Colour(0xFF3D8AE4u));
    EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return fill.paints > settled; }));
}

} // namespace
