// The scalable window: sizes itself from its content, hands the content its new size, detaches content.

#include "ui/toolkit/ScalableWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Drives one window per test through SetScaledContent, scale and setSize, then reads back the
// wrapper's bounds and the content's own size. Size runs both ways: new content or a new scale
// sizes the wrapper and the window around it, while resizing the window hands the content the
// wrapper's area divided by the scale. The fixture's window outlives a test body's locals, so
// tests with content on the stack detach it before they end.
class ScalableWindowTests : public ::testing::Test
{
protected:
    ScalableWindow window{"Window", juce::Colours::black, juce::DocumentWindow::closeButton};

    // Window sizes include this border and wrapper sizes do not, so tests add it to reach an exact
    // wrapper size.
    juce::BorderSize<int> Frame() { return window.getContentComponentBorder(); }
    juce::Rectangle<int> Wrapper() { return window.GetContentWrapper().getBounds(); }
};

TEST_F(ScalableWindowTests, StartsEmptyNotResizableAndOffTheDesktopUntilShown)
{
    EXPECT_FALSE(window.isOnDesktop());
    EXPECT_FALSE(window.isResizable());
    EXPECT_EQ(window.getContentComponent(), &window.GetContentWrapper());
    EXPECT_EQ(window.GetScaledContent(), nullptr);
    EXPECT_EQ(window.scale.Get(), 1.0f);
}

TEST_F(ScalableWindowTests, SizesItselfFromTheContentAtScaleOne)
{
    juce::Component content;
    content.setSize(990, 519);
    window.SetScaledContent(&content);
    EXPECT_EQ(Wrapper().getWidth(), 990);
    EXPECT_EQ(Wrapper().getHeight(), 519);
    EXPECT_EQ(content.getParentComponent(), &window.GetContentWrapper());
    EXPECT_TRUE(content.isVisible());
    EXPECT_EQ(window.getWidth(), 990 + Frame().getLeftAndRight());
    EXPECT_EQ(window.getHeight(), 519 + Frame().getTopAndBottom());
    // The top border has to cover the title bar, or the content would start underneath it.
    EXPECT_GE(Frame().getTop(), window.getTitleBarHeight());
    window.SetScaledContent(nullptr);
}

TEST_F(ScalableWindowTests, ScalesTheContentAndHandsItTheResizedArea)
{
    juce::Component content;
    content.setSize(400, 300);
    window.SetScaledContent(&content);
    window.scale.Set(2.0f);
    EXPECT_EQ(Wrapper().getWidth(), 800);
    EXPECT_EQ(Wrapper().getHeight(), 600);
    EXPECT_TRUE(content.getTransform() == juce::AffineTransform::scale(2.0f));

    // The other direction at scale 2: a wrapper of 1000 by 700 leaves the content 500 by 350 in
    // its own units.
    window.setSize(1000 + Frame().getLeftAndRight(), 700 + Frame().getTopAndBottom());
    EXPECT_EQ(Wrapper().getWidth(), 1000);
    EXPECT_EQ(content.getWidth(), 500);
    EXPECT_EQ(content.getHeight(), 350);
    EXPECT_EQ(window.GetContentSize(), juce::Point<float>(500.0f, 350.0f));

    // Halves round away from zero: 333 × 1.5 = 499.5 -> 500.
    window.scale.Set(1.5f);
    content.setSize(333, 101);
    // Handing over the same component again must measure it afresh; the height rounds as well, 101
    // × 1.5 = 151.5 -> 152.
    window.SetScaledContent(&content);
    EXPECT_EQ(Wrapper().getWidth(), 500);
    EXPECT_EQ(Wrapper().getHeight(), 152);
    window.SetScaledContent(nullptr);
}

TEST_F(ScalableWindowTests, ReplacingOrClearingTheContentDetachesIt)
{
    auto first = std::make_unique<juce::Component>();
    first->setSize(300, 200);
    juce::Component second;
    second.setSize(500, 100);
    window.SetScaledContent(first.get());
    window.SetScaledContent(&second);
    EXPECT_EQ(first->getParentComponent(), nullptr);
    EXPECT_EQ(Wrapper().getWidth(), 500);
    first.reset(); // no longer watched: the window keeps the second
    EXPECT_EQ(window.GetScaledContent(), &second);

    window.SetScaledContent(nullptr);
    EXPECT_EQ(window.GetScaledContent(), nullptr);
    EXPECT_EQ(second.getParentComponent(), nullptr);
    EXPECT_EQ(window.GetContentWrapper().getNumChildComponents(), 0);
    // Clearing leaves the wrapper at the last content's size instead of collapsing it.
    EXPECT_EQ(Wrapper().getWidth(), 500);
    EXPECT_EQ(Wrapper().getHeight(), 100);
}

TEST_F(ScalableWindowTests, DeletedContentIsForgottenAndLaterResizesTouchOnlyTheWrapper)
{
    auto content = std::make_unique<juce::Component>();
    content->setSize(300, 200);
    window.SetScaledContent(content.get());
    content.reset();
    EXPECT_EQ(window.GetScaledContent(), nullptr);
    window.setSize(600 + Frame().getLeftAndRight(), 400 + Frame().getTopAndBottom());
    EXPECT_EQ(Wrapper().getWidth(), 600);
    // Still the deleted content's size: at scale 1 the new wrapper would have given 600 by 400.
    EXPECT_EQ(window.GetContentSize(), juce::Point<float>(300.0f, 200.0f));
    window.scale.Set(2.0f); // nothing to scale
    EXPECT_EQ(Wrapper().getWidth(), 600);
}

TEST_F(ScalableWindowTests, RefusesScalesThatAreNotPositiveNumbers)
{
    juce::Component content;
    content.setSize(400, 300);
    window.SetScaledContent(&content);
    window.scale.Set(2.0f);
    // NaN fails every ordered comparison and infinity is greater than zero, so a plain test for
    // "zero or less" would let both through.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        window.scale.Set(bad);
        EXPECT_EQ(window.scale.Get(), 2.0f) << bad;
        EXPECT_EQ(Wrapper().getWidth(), 800) << bad;
        // 900 / 2 = 450 shows that the layout, and not just the stored value, still uses the old
        // scale.
        window.setSize(900 + Frame().getLeftAndRight(), 600 + Frame().getTopAndBottom());
        EXPECT_EQ(content.getWidth(), 450) << bad;
        // Back to 800, which the next pass expects before it resizes.
        window.setSize(800 + Frame().getLeftAndRight(), 600 + Frame().getTopAndBottom());
    }
    window.SetScaledContent(nullptr);
}

} // namespace
