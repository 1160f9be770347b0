// An idle window sleeps: its repaint clock stops once nothing is to be painted and starts again for the next
// repaint, which is painted as before; the views' clock ticks fast only while something moves; the tooltip
// search runs only after mouse events.

#include "platform/display/PeerThatSleeps.h"
#include "ui/toolkit/QuietTooltipWindow.h"
#include "ui/toolkit/ScalableWindow.h"
#include "ui/toolkit/ViewClock.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using plexo::test::RunMessageLoopUntil;

// Counts paints and ticks to show when work stops and when it resumes. The repaint test runs the
// message loop against a real desktop window and reads the peer's clock state beside the paint
// counter. The two view clock tests call Tick by hand, so they wait for no timer. Both use the one
// shared clock, so each takes its clients off again before it ends, and the second its tick source
// too. The tooltip test hands mouse events straight to a window's peer.
struct CountingContent : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::darkgrey);
    }
    int paints = 0;
};

TEST(IdleWindow, TheRepaintClockSleepsAndARepaintWakesIt)
{
    ScalableWindow window { "Idle", juce::Colours::black, juce::DocumentWindow::closeButton };
    CountingContent content;
    content.setSize(300, 200);
    window.SetScaledContent(&content);
    window.addToDesktop();
    window.setVisible(true);
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);

    // Both halves are needed: before the first paint, a stopped clock would say nothing about
    // going to sleep.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return content.paints > 0 && !plexo::IsRepaintClockRunning(*peer); }))
        << "the window's clock keeps running with nothing to paint";

    // Twice: the clock comes back after each sleep, and what was asked for is painted.
    for (int round = 0; round < 2; ++round)
    {
        const int before = content.paints;
        content.repaint();
        // No message loop has run since the repaint call, so the call itself must have started the
        // clock.
        EXPECT_TRUE(plexo::IsRepaintClockRunning(*peer)) << "round " << round;
        EXPECT_TRUE(RunMessageLoopUntil([&] { return content.paints > before; })) << "round " << round;
        EXPECT_TRUE(RunMessageLoopUntil([&] { return !plexo::IsRepaintClockRunning(*peer); })) << "round " << round;
    }
    // The content is declared after the window and so is destroyed first; the window lets go of it
    // while it still exists.
    window.SetScaledContent(nullptr);
}

struct Client : ViewClock::Client
{
    bool ViewTick() override
    {
        ++ticks;
        return moving;
    }
    bool moving = false;
    int ticks = 0;
};

TEST(IdleWindow, TheViewsClockTicksFastOnlyWhileSomethingMoves)
{
    auto& clock = ViewClock::Shared();
    Client a, b;
    clock.Add(a);
    clock.Add(b);
    EXPECT_EQ(clock.GetInterval(), ViewClock::tickMs) << "a new view ticks at once";

    a.moving = true;
    // Three times the quiet count: one moving view keeps the clock fast for all, though b reports
    // no movement on each of these ticks.
    for (int i = 0; i < 3 * ViewClock::quietTicks; ++i)
        clock.Tick();
    EXPECT_EQ(clock.GetInterval(), ViewClock::tickMs) << "a meter that moves";
    EXPECT_EQ(b.ticks, a.ticks) << "one tick serves every view";

    a.moving = false;
    // The quiet count starts after the last moving tick: one tick short of quietTicks the interval
    // is still tickMs, and the next one switches it to watchMs.
    for (int i = 0; i < ViewClock::quietTicks - 1; ++i)
        clock.Tick();
    EXPECT_EQ(clock.GetInterval(), ViewClock::tickMs) << "not yet quiet";
    clock.Tick();
    EXPECT_EQ(clock.GetInterval(), ViewClock::watchMs) << "quiet: it only watches";

    b.moving = true;
    clock.Tick();
    EXPECT_EQ(clock.GetInterval(), ViewClock::tickMs) << "the watch sees something start";
    b.moving = false;
    // Back to the slow watch first; from the fast interval, Wake would have nothing to change.
    for (int i = 0; i < ViewClock::quietTicks; ++i)
        clock.Tick();
    clock.Wake();
    EXPECT_EQ(clock.GetInterval(), ViewClock::tickMs) << "woken by a view";

    // The clients are locals, so both come off the shared clock before they go out of scope.
    ViewClock::Remove(a);
    ViewClock::Remove(b);
    EXPECT_EQ(clock.GetInterval(), 0) << "no view, no clock";
}

TEST(IdleWindow, OnASharedTickTheQuietClockWatchesOnThatTick)
{
    plexo::PollTick tick; // never started: the test is its tick
    ViewClock::WatchOn(&tick);
    auto& clock = ViewClock::Shared();
    Client a;
    clock.Add(a);
    for (int i = 0; i < ViewClock::quietTicks; ++i)
        clock.Tick();
    EXPECT_EQ(clock.GetInterval(), ViewClock::watchMs);
    EXPECT_TRUE(clock.IsWatchingOnTick());
    const int watched = a.ticks;
    tick.Tick();
    EXPECT_EQ(a.ticks, watched + 1) << "the shared tick runs the watch";

    a.moving = true;
    tick.Tick();
    EXPECT_EQ(clock.GetInterval(), ViewClock::tickMs) << "the watch sees something start";
    EXPECT_FALSE(clock.IsWatchingOnTick());
    // The count so far: one call from the first shared tick, a second from the tick that found
    // movement. This third tick must add none, or a moving view would be ticked from two sides.
    tick.Tick();
    EXPECT_EQ(a.ticks, watched + 2) << "ticking fast, the clock is off the shared tick";

    ViewClock::Remove(a);
    // The tick is a local as well, so the clock's pointer to it is cleared before the test
    // returns.
    ViewClock::WatchOn(nullptr);
    EXPECT_EQ(clock.GetInterval(), 0);
}

TEST(IdleWindow, TheTooltipSearchRunsAfterMouseEventsOnly)
{
    QuietTooltipWindow tips { 500 };
    EXPECT_FALSE(tips.IsAwake()) << "no mouse event yet";

    juce::Component window;
    juce::TextButton button { "b" };
    button.setTooltip("tip");
    window.setSize(200, 100);
    window.addAndMakeVisible(button);
    button.setBounds(10, 10, 80, 30);
    window.addToDesktop(0);
    window.setVisible(true);
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    for (int round = 0; round < 2; ++round)
    {
        // The x goes from 20 to 21 between rounds because JUCE reports no move for an unchanged
        // position. Both points lie on the button, which spans 10 to 90 across and 10 to 40 down.
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 20.0f + float(round), 20.0f }, {},
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
        EXPECT_TRUE(tips.IsAwake()) << "round " << round;
        // Put to sleep by hand, so the second round shows that a further event wakes it again.
        tips.Sleep();
        EXPECT_FALSE(tips.IsAwake()) << "round " << round;
    }
}

} // namespace
