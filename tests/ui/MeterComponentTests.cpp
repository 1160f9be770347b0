// The level meter: bar layout, level mapping, the one-pixel change gate, peak markers and opacity.

#include "ui/toolkit/MeterComponent.h"

#include "Screenshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives a free-standing level meter and checks it in two ways: by the levels it stores and by the
// pixels it paints. A rig sizes the meter, a test feeds it linear gains, often made from decibels
// by this helper, and the painted image is scanned for pixels that differ from the bar background.
// Where lit pixels are counted the bar is 60 long, so over the 60 dB range one pixel stands for
// one decibel. No finite decibel value gives zero, so silence is passed as a literal 0.
float FromDB(float db) { return std::pow(10.0f, db / 20.0f); }

/** A meter inside a parent that records which areas it was asked to repaint. */
struct MeterRig
{
    MeterRig(MeterComponent::Orientation o, int w, int h, bool isStereo = false) : meter(o)
    {
        meter.stereo.Set(isStereo);
        meter.setBounds(0, 0, w, h);
    }

    // Calls paint() directly, so no window or message loop is needed. The image starts out
    // transparent and takes its size from the meter, which must therefore have non-empty bounds.
    juce::Image Paint()
    {
        juce::Image image(juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g(image);
        meter.paint(g);
        return image;
    }

    /** Rows (vertical) or columns (horizontal) of bar 0 that show something other than the bar background. */
    static int LitLength(const juce::Image& image, MeterComponent::Orientation o, juce::Rectangle<int> bar)
    {
        // Compared exactly, so a partly blended pixel also counts as lit.
        const juce::Colour unlit(0xff282828);
        int lit = 0;
        const int length = o == MeterComponent::Horizontal ? bar.getWidth() : bar.getHeight();
        for (int i = 0; i < length; ++i)
        {
            // Samples a single line along the middle of the bar. Lit pixels need not be adjacent,
            // so a fill and a separate peak marker would be added together.
            const auto c = o == MeterComponent::Horizontal ? image.getPixelAt(bar.getX() + i, bar.getCentreY())
                                                           : image.getPixelAt(bar.getCentreX(), bar.getY() + i);
            lit += c != unlit ? 1 : 0;
        }
        return lit;
    }

    MeterComponent meter;
};

TEST(MeterComponent, StereoBarLayout)
{
    MeterRig horizontal(MeterComponent::Horizontal, 100, 20, true);
    // The default gap is at work here: 7 + 6 + 7 = 20 pixels.
    EXPECT_EQ(horizontal.meter.GetBarBounds(0), juce::Rectangle<int>(0, 0, 100, 7));
    EXPECT_EQ(horizontal.meter.GetBarBounds(1), juce::Rectangle<int>(0, 13, 100, 7));

    MeterRig vertical(MeterComponent::Vertical, 10, 200, true);
    vertical.meter.barGap.Set(2);
    // With the gap set to 2, each bar gets (10 - 2) / 2 = 4 pixels and the second starts at 4 + 2
    // = 6.
    EXPECT_EQ(vertical.meter.GetBarBounds(0), juce::Rectangle<int>(0, 0, 4, 200));
    EXPECT_EQ(vertical.meter.GetBarBounds(1), juce::Rectangle<int>(6, 0, 4, 200));
}

TEST(MeterComponent, LevelsFillTheBarOnTheDecibelScale)
{
    struct Case { float linear; int lit; };
    // The range runs from -60 dB to 0 dB: -30 dB lights 30 of 60 pixels, 1.0e-6 is -120 dB and
    // lights none, and 2.0 is about +6 dB and stops at the full 60.
    const Case cases[] = { { 0.0f, 0 }, { 1.0e-6f, 0 }, { FromDB(-30.0f), 30 }, { 1.0f, 60 }, { 2.0f, 60 } };
    for (const auto o : { MeterComponent::Vertical, MeterComponent::Horizontal })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "orientation " << o << " level " << c.linear);
            // The long side is 60 in both orientations, so one table of expected lengths serves
            // both.
            MeterRig rig(o, o == MeterComponent::Vertical ? 10 : 60, o == MeterComponent::Vertical ? 60 : 10);
            rig.meter.SetLevels({ c.linear, 0.0f });
            EXPECT_EQ(MeterRig::LitLength(rig.Paint(), o, rig.meter.GetBarBounds(0)), c.lit);
        }
}

TEST(MeterComponent, ASubPixelChangeIsIgnoredAndNotAccumulated)
{
    MeterRig rig(MeterComponent::Vertical, 10, 60);
    rig.meter.SetLevels({ FromDB(-30.0f), 0.0f });
    // (-30 + 60) / 60 = 0.5: levels are stored as a fraction of the bar, not as gain.
    EXPECT_NEAR(rig.meter.GetStoredLevels().first, 0.5f, 1e-5f);
    rig.meter.SetLevels({ FromDB(-30.5f), 0.0f });
    // This is 0.9 pixels from the stored level but only 0.4 from the value offered before it. An
    // ignored value is not stored.
    rig.meter.SetLevels({ FromDB(-30.9f), 0.0f });
    EXPECT_NEAR(rig.meter.GetStoredLevels().first, 0.5f, 1e-5f) << "each step measured from the stored -30 dB";
    // A whole pixel from the stored -30 dB, so it is taken. Measured from the ignored -30.9 dB it
    // would be only 0.1 and would be lost, and a slow drift would never show.
    rig.meter.SetLevels({ FromDB(-31.0f), 0.0f });
    EXPECT_NEAR(rig.meter.GetStoredLevels().first, 29.0f / 60.0f, 1e-5f);
}

TEST(MeterComponent, MonoShowsTheLouderChannelOnlyWhenAsked)
{
    for (const bool showsMax : { false, true })
    {
        MeterRig rig(MeterComponent::Horizontal, 60, 10);
        rig.meter.monoShowsMax.Set(showsMax);
        rig.meter.SetLevels({ 0.1f, 0.5f });
        // 0.1 is -20 dB and gives 40 / 60; 0.5 is about -6 dB and gives about 54 / 60. Without the
        // option the second channel is left out, although it is louder.
        const float expected = (20.0f * std::log10(showsMax ? 0.5f : 0.1f) + 60.0f) / 60.0f;
        EXPECT_NEAR(rig.meter.GetStoredLevels().first, expected, 1e-5f) << showsMax;
    }
}

TEST(MeterComponent, PeakMarkers)
{
    MeterRig vertical(MeterComponent::Vertical, 10, 60);
    // No level is set in this test, so the lit pixels come from the marker alone.
    vertical.meter.SetPeakLevels({ 1.0f, 0.0f });
    auto image = vertical.Paint();
    EXPECT_EQ(MeterRig::LitLength(image, MeterComponent::Vertical, vertical.meter.GetBarBounds(0)), 2);
    EXPECT_NE(image.getPixelAt(5, 0), juce::Colour(0xff282828));
    EXPECT_NE(image.getPixelAt(5, 1), juce::Colour(0xff282828));

    MeterRig horizontal(MeterComponent::Horizontal, 60, 10);
    horizontal.meter.SetPeakLevels({ 1.0f, 0.0f });
    EXPECT_EQ(MeterRig::LitLength(horizontal.Paint(), MeterComponent::Horizontal, horizontal.meter.GetBarBounds(0)), 0)
        << "a full-scale horizontal marker lies beyond the bar";
    horizontal.meter.SetPeakLevels({ FromDB(-30.0f), 0.0f });
    EXPECT_EQ(MeterRig::LitLength(horizontal.Paint(), MeterComponent::Horizontal, horizontal.meter.GetBarBounds(0)), 2);
    // A peak of zero takes the marker away instead of drawing it at the start of the bar.
    horizontal.meter.SetPeakLevels({ 0.0f, 0.0f });
    EXPECT_EQ(MeterRig::LitLength(horizontal.Paint(), MeterComponent::Horizontal, horizontal.meter.GetBarBounds(0)), 0);
}

TEST(MeterComponent, AnOpaqueBackgroundMakesTheMeterOpaque)
{
    MeterRig rig(MeterComponent::Vertical, 10, 60);
    EXPECT_FALSE(rig.meter.isOpaque());
    auto colours = rig.meter.colours.Get();
    // The alpha of the background decides opacity. JUCE does not draw what lies behind an opaque
    // component, so the flag must go back to false once the colour lets something through.
    colours.background = juce::Colour(0xff101010);
    rig.meter.colours.Set(colours);
    EXPECT_TRUE(rig.meter.isOpaque());
    EXPECT_EQ(rig.Paint().getPixelAt(5, 30), juce::Colour(0xff282828)) << "bar background over the fill";
    colours.background = juce::Colour(0x00000000);
    rig.meter.colours.Set(colours);
    EXPECT_FALSE(rig.meter.isOpaque());
}

TEST(MeterComponent, Screenshots)
{
    struct Shot { const char* name; MeterComponent::Orientation o; int w, h; bool stereo, reversed; };
    const Shot shots[] = {
        { "meter-mono-vertical", MeterComponent::Vertical, 10, 200, false, false },
        { "meter-stereo-vertical", MeterComponent::Vertical, 10, 200, true, false },
        { "meter-mono-horizontal", MeterComponent::Horizontal, 200, 10, false, false },
        { "meter-stereo-horizontal", MeterComponent::Horizontal, 200, 20, true, false },
        { "meter-stereo-horizontal-reversed", MeterComponent::Horizontal, 200, 20, true, true },
    };
    for (const auto& s : shots)
    {
        MeterRig rig(s.o, s.w, s.h, s.stereo);
        rig.meter.reversed.Set(s.reversed);
        // Reversed meters show gain reduction: the level is measured down from the top of the range.
        rig.meter.SetLevels(s.reversed ? std::pair { FromDB(-12.0f), FromDB(-40.0f) }
                                       : std::pair { FromDB(-6.0f), FromDB(-20.0f) });
        rig.meter.SetPeakLevels({ FromDB(-3.0f), FromDB(-12.0f) });
        // Checks only that the picture was written; its pixels are not compared with anything.
        EXPECT_TRUE(plexo::test::SaveScreenshot(rig.Paint(), s.name).existsAsFile()) << s.name;
    }
}

} // namespace
