// The draggable selector: strip layout, picking by click but not by drag, the eased glide on the injected clock,
// and the ways the glide ends.

#include "ui/toolkit/DraggableSelector.h"

#include "Screenshot.h"
#include "ui/toolkit/ToolkitTestSupport.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selector_tests {

using plexo::test::MouseAt;
using DragMode = juce::Viewport::ScrollOnDragMode;

// Drives a selector with 133-pixel buttons in a 400 x 150 view and checks where its items lie,
// which mouse releases select, and how the view glides to a selection. Setting the selected index
// switches the toggle states and starts a timer; the tests then advance a manual clock and call
// the timer callback by hand, so no real time has to pass. The clock must move before the tick,
// because the view position follows from the elapsed time. One test builds its selectors directly,
// for square items and for an empty strip.
struct SelectorRig
{
    explicit SelectorRig(bool slow = false, int count = 5) : selector(active, 133, slow, clock)
    {
        const char* names[] = { "Censor", "Trash talk", "Back channel", "Fade in/out", "Ducking" };
        for (int i = 0; i < count; ++i)
        {
            auto button = std::make_unique<juce::TextButton>(names[i % 5]);
            button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffbdff00));
            button->setColour(juce::TextButton::textColourOnId, juce::Colour(0xff555555));
            selector.AddItem(std::move(button));
        }
        // Sizing comes after the items are added, so the layout sees the full strip. The width of
        // 400 is behind the expected positions in the tests.
        selector.setSize(400, 150);
    }

    /** Runs the timer as it would run, 33 ms apart, until it stops; returns the view x after each tick. */
    std::vector<int> RunGlide()
    {
        std::vector<int> xs;
        // The cap of 100 ticks ends the loop if the timer never stops. It stands for 3300 ms, far
        // beyond the longest glide of 600 ms; a 200 ms glide ends on the seventh tick, at 231 ms.
        while (selector.isTimerRunning() && xs.size() < 100)
        {
            clock.Advance(33.0);
            selector.timerCallback();
            xs.push_back(selector.viewport.getViewPositionX());
        }
        return xs;
    }

    int ViewX() const { return selector.viewport.getViewPositionX(); }

    // The flag and the clock are declared before the selector because its constructor takes them.
    // Members are built in this order and destroyed in reverse, so both outlive the selector.
    Property<bool> active { true };
    plexo::ManualClock clock { 1000.0 };
    DraggableSelector selector;
};

TEST(DraggableSelector, StripLayout)
{
    SelectorRig rig;
    // The item height leaves out a scroll bar's thickness twice, so the expectation holds whatever
    // thickness the look and feel gives.
    const int ih = 150 - 2 * rig.selector.viewport.getScrollBarThickness();
    EXPECT_EQ(rig.selector.viewport.getBounds(), juce::Rectangle<int>(0, 0, 400, 150));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(rig.selector.items[k]->getBounds(), juce::Rectangle<int>(133 + k * 142, 0, 133, ih)) << k;
    // A margin of 133 on both sides, (400 - 133) / 2 rounded down, plus five steps of 142 (133 and
    // a gap of 9): 133 + 710 + 133 = 976. The margins let the outer items reach the middle.
    EXPECT_EQ(rig.selector.content.getWidth(), 976);
    EXPECT_EQ(rig.selector.content.getHeight(), ih);
    EXPECT_TRUE(rig.selector.viewport.getScrollOnDragMode() == DragMode::all);
    EXPECT_FALSE(rig.selector.viewport.isVerticalScrollBarShown());
}

TEST(DraggableSelector, SquareItemsAndAnEmptyStrip)
{
    Property<bool> active { true };
    DraggableSelector square(active, -1, false);
    square.AddItem(std::make_unique<juce::TextButton>("a"));
    // A null item is dropped and not stored, which is why the size below is 1.
    square.AddItem(nullptr);
    square.setSize(300, 100);
    const int ih = 100 - 2 * square.viewport.getScrollBarThickness();
    ASSERT_EQ(square.items.size(), 1);
    // A width of -1 makes the item as wide as it is high, and it is still centred in the 300-pixel
    // view.
    EXPECT_EQ(square.items[0]->getBounds(), juce::Rectangle<int>((300 - ih) / 2, 0, ih, ih));

    DraggableSelector empty(active, 133, false);
    empty.setSize(400, 150);
    // With no items only the two side margins of 133 remain.
    EXPECT_EQ(empty.content.getWidth(), 2 * 133);
}

TEST(DraggableSelector, SelectingGlidesOnTheEasedPathToTheMiddle)
{
    struct Case { bool slow; int duration; };
    for (const auto c : { Case { false, 200 }, Case { true, 600 } })
    {
        SCOPED_TRACE(c.duration);
        SelectorRig rig(c.slow);
        rig.selector.selected.Set(2);
        EXPECT_TRUE(rig.selector.items[2]->getToggleState());
        EXPECT_FALSE(rig.selector.items[1]->getToggleState());
        EXPECT_TRUE(rig.selector.isTimerRunning());
        EXPECT_EQ(rig.selector.getTimerInterval(), 33);
        // Drag scrolling is off during the glide, so a drag cannot move the view while the timer
        // is placing it.
        EXPECT_TRUE(rig.selector.viewport.getScrollOnDragMode() == DragMode::never);

        // A quarter and three quarters of the way through the time: 2t² and (4 - 2t)t - 1 of the distance.
        rig.clock.Advance(c.duration * 0.25);
        rig.selector.timerCallback();
        // The target is item 2's middle less half the view: 133 + 2 * 142 + 66 - 200 = 283. A
        // quarter of the time gives 35.375, cut to 35; three quarters gives 247.625, cut to 247.
        EXPECT_EQ(rig.ViewX(), int(0.125 * 283));
        rig.clock.Advance(c.duration * 0.5);
        rig.selector.timerCallback();
        EXPECT_EQ(rig.ViewX(), int(0.875 * 283));
        EXPECT_TRUE(rig.selector.isTimerRunning());

        // One millisecond before the end the eased position is still cut to 282, so the glide may
        // neither arrive nor stop early.
        rig.clock.Advance(c.duration * 0.25 - 1.0);
        rig.selector.timerCallback();
        EXPECT_LT(rig.ViewX(), 283);
        rig.clock.Advance(1.0);
        rig.selector.timerCallback();
        EXPECT_EQ(rig.ViewX(), 283);
        EXPECT_FALSE(rig.selector.isTimerRunning());
        EXPECT_TRUE(rig.selector.viewport.getScrollOnDragMode() == DragMode::all);
    }
}

TEST(DraggableSelector, TheGlideMovesSteadilyFromTheCurrentView)
{
    SelectorRig rig;
    rig.selector.selected.Set(4);
    const auto out = rig.RunGlide();
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    EXPECT_EQ(out.back(), 133 + 4 * 142 + 66 - 200);
    // Selecting item 0 from there glides back to 0 and never overshoots.
    rig.selector.selected.Set(0);
    const auto back = rig.RunGlide();
    ASSERT_FALSE(back.empty());
    // Sorted when read backwards means the view never moves right on its way back.
    EXPECT_TRUE(std::is_sorted(back.rbegin(), back.rend()));
    // Centring item 0 would need 133 + 66 - 200 = -1, so the view ends at the left edge, 0.
    EXPECT_EQ(back.back(), 0);
}

TEST(DraggableSelector, AClickPicksAnItemButADragDoesNot)
{
    SelectorRig rig;
    auto& item = *rig.selector.items[1];
    const juce::Point<float> pos(20.0f, 20.0f);
    // The release is 40 pixels away from the press and flagged as dragged. It is tried while
    // nothing is selected, so a wrong pick would show as a change from -1.
    rig.selector.mouseUp(MouseAt(item, pos + juce::Point<float>(40.0f, 0.0f), pos, true));
    EXPECT_EQ(rig.selector.selected.Get(), -1);
    // A plain click on the strip itself, not on an item, selects nothing.
    rig.selector.mouseUp(MouseAt(rig.selector.content, pos, pos));
    EXPECT_EQ(rig.selector.selected.Get(), -1);
    rig.selector.mouseUp(MouseAt(item, pos, pos));
    EXPECT_EQ(rig.selector.selected.Get(), 1);
}

TEST(DraggableSelector, TheSameIndexStartsNoGlide)
{
    SelectorRig rig;
    rig.selector.selected.Set(2);
    // The first glide has to finish, or the timer checked below could still be running from it.
    rig.RunGlide();
    rig.selector.selected.Set(2);
    EXPECT_FALSE(rig.selector.isTimerRunning());
    EXPECT_TRUE(rig.selector.viewport.getScrollOnDragMode() == DragMode::all);
}

TEST(DraggableSelector, NoSelectionTurnsEveryItemOffAndTheFirstTickStops)
{
    SelectorRig rig;
    rig.selector.selected.Set(1);
    rig.RunGlide();
    const int x = rig.ViewX();
    rig.selector.selected.Set(-1);
    for (auto* item : rig.selector.items)
        EXPECT_FALSE(item->getToggleState());
    // The glide has nothing to aim at with index -1, so one tick must stop it, leave the view in
    // place and turn drag scrolling back on.
    rig.clock.Advance(33.0);
    rig.selector.timerCallback();
    EXPECT_FALSE(rig.selector.isTimerRunning());
    EXPECT_EQ(rig.ViewX(), x);
    EXPECT_TRUE(rig.selector.viewport.getScrollOnDragMode() == DragMode::all);
}

TEST(DraggableSelector, TheOwnersFlagGoingFalseStopsTheGlide)
{
    SelectorRig rig;
    rig.selector.selected.Set(3);
    // 66 of 200 ms is t = 0.33, so the view has covered 2t², about 22%, of the 425 pixels to item
    // 3.
    rig.clock.Advance(66.0);
    rig.selector.timerCallback();
    const int x = rig.ViewX();
    EXPECT_GT(x, 0);
    rig.active.Set(false);
    // The flag stops the timer at once, without another tick, and the view stays where the glide
    // left it.
    EXPECT_FALSE(rig.selector.isTimerRunning());
    EXPECT_TRUE(rig.selector.viewport.getScrollOnDragMode() == DragMode::all);
    EXPECT_EQ(rig.ViewX(), x);
}

TEST(DraggableSelector, Screenshot)
{
    SelectorRig rig;
    rig.selector.selected.Set(2);
    // The glide runs to its end first, so the picture shows item 2 in the middle and not a frame
    // on the way.
    rig.RunGlide();
    EXPECT_EQ(rig.ViewX(), 283);
    plexo::test::Backdrop backdrop;
    backdrop.setSize(400, 150);
    backdrop.addAndMakeVisible(rig.selector);
    EXPECT_TRUE(plexo::test::SaveScreenshot(backdrop, "DraggableSelector").existsAsFile());
}

} // namespace selector_tests
