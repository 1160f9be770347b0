// The playback panel: zoom range, layout, activation, scrubbing and the markers either side of the position.

#include "ui/recordings/PlaybackPanel.h"
#include "ui/recordings/TransportPanel.h"

#include "app/Translations.h"

#include "MessageLoop.h"
#include "PlaybackRig.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>


using plexo::test::PlaybackRig;

// Drives a PlaybackPanel against a real player and library from the rig, mostly by calling its
// mouse, button and timer handlers directly, so results come without waiting for the message loop.
// Open puts a recording in the player and activates the panel. From then on a timer tick carries
// the player's position into the timeline, waveform, markers and the two neighbouring-marker
// values, while scrubbing, the wheel and the overview seek in the player. Positions in the player
// are counted in samples at 48000 a second. Tests that move the player themselves must call
// timerCallback or PushPosition before they look at the panel.
class PlaybackPanelRig : public PlaybackRig
{
protected:
    PlaybackPanelRig()
    {
        panel = std::make_unique<PlaybackPanel>(player, *library, formats, nextMarker, previousMarker);
        panel->setSize(600, 300);
    }
    // The panel was built on the rig's player, library, formats and marker values, so it has to go
    // while these still exist.
    ~PlaybackPanelRig() override { panel.reset(); }

    /** Loads a recording (listed in the library) and activates the panel. */
    void Open(const juce::String& path)
    {
        // With an empty library the panel shows its "No recordings" text instead of the waveform,
        // so one item is listed first. A second Open in the same test adds no further item.
        if (library->items.empty())
            AddLibraryItem();
        // The path is set before the panel is activated, so activation already finds the recording
        // to show.
        player.path.Set(path);
        panel->active.Set(true);
    }

    // The divisor is the player's output rate and not the file's: a 44100 Hz recording is still
    // counted in 48000 samples a second.
    double Seconds() const { return static_cast<double>(player.position.load()) / 48000.0; }

    // Builds an event without real input. The press position stays at down while at moves, so a
    // handler can measure the whole distance from the press; the last argument marks the event as
    // dragged only when the two differ.
    juce::MouseEvent Event(juce::Component& c, juce::Point<float> down, juce::Point<float> at) const
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, 1,
                                at != down);
    }

    /** A press on the waveform at x, drag steps to the given xs and a release at the last one. */
    void Drag(float x, std::initializer_list<float> steps)
    {
        auto& w = panel->GetWaveform();
        const juce::Point<float> down(x, 20.0f);
        panel->mouseDown(Event(w, down, down));
        // Starting at the press lets an empty list of steps mean a plain click: the release then
        // comes at the same point, with no drag event between.
        auto at = down;
        for (float s : steps)
        {
            at = { s, 20.0f };
            panel->mouseDrag(Event(w, down, at));
        }
        panel->mouseUp(Event(w, down, at));
    }

    void Wheel(float dx, float dy)
    {
        juce::MouseWheelDetails wheel { dx, dy, false, false, false };
        const juce::Point<float> at(100.0f, 20.0f);
        panel->mouseWheelMove(Event(panel->GetWaveform(), at, at), wheel);
    }

    // The result of the wait is not used, so this helper does not itself fail a test when a
    // waveform stays unfilled. It runs the message loop, so the panel's own timer may tick
    // meanwhile.
    void WaitForWaveforms()
    {
        plexo::test::RunMessageLoopUntil([&] {
            return panel->GetWaveform().IsFilled() && panel->GetOverview().GetWaveform().IsFilled();
        }, 5000);
    }

    std::unique_ptr<PlaybackPanel> panel;
};

//==============================================================================

class PlaybackZoom : public PlaybackPanelRig
{
protected:
    // Goes straight to the panel's handler and past the button's enabled state, so a test can also
    // click a button that is disabled and see that the zoom holds.
    void Click(juce::Button& b) { panel->buttonClicked(&b); }
};

/** Divisions by zero and invalid operations raise a signal on this thread while it lives. */
struct FloatingPointTraps
{
    // An enabled exception ends in SIGFPE, which stops the whole test program at the faulty
    // operation instead of failing one expectation. Tests write their recording before creating
    // this, so only the panel's work runs under the traps.
    FloatingPointTraps() { feenableexcept(FE_DIVBYZERO | FE_INVALID); }
    ~FloatingPointTraps() { fedisableexcept(FE_DIVBYZERO | FE_INVALID); }
};

TEST_F(PlaybackZoom, RangeFollowsTheRecording)
{
    struct Case
    {
        double seconds, rate, window, zoomMin, zoomMax, firstOut;
    };
    // The window is the seconds across the panel at zoom 1. The lower limit shows one second, 1 /
    // window; the upper one shows the whole recording, seconds / window, but stops at 24: 9000 /
    // 300 would be 30. For 45 s in a 50 s window the range is 0.02 to 0.9.
    const Case cases[] = {
        { 5.0, 48000.0, 10.0, 0.1, 0.5, 0.5 },
        { 1200.0, 8000.0, 300.0, 1.0 / 300.0, 4.0, 2.0 },
        { 9000.0, 8000.0, 300.0, 1.0 / 300.0, 24.0, 2.0 },
        { 0.5, 48000.0, 10.0, 0.1, 0.05, 0.05 }, // a range upside down, as the rule gives it
        { 45.0, 48000.0, 50.0, 1.0 / 50.0, 45.0 / 50.0, 45.0 / 50.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        const auto path = Recording("zoom" + juce::String(c.seconds), c.seconds, c.rate, {}, 1.0);
        FloatingPointTraps traps;
        Open(path);
        EXPECT_NEAR(panel->GetDuration(), c.seconds, 1e-3);
        // Opening sets the zoom to 1 even where that lies above the upper limit, as with the 5 s
        // recording, whose limit is 0.5. The first click brings it into range.
        EXPECT_EQ(panel->zoom.Get(), 1.0);
        EXPECT_DOUBLE_EQ(panel->GetZoomMin(), c.zoomMin);
        EXPECT_DOUBLE_EQ(panel->GetZoomMax(), c.zoomMax);
        EXPECT_FLOAT_EQ(panel->GetOverview().window.Get(), static_cast<float>(c.window));
        Click(panel->GetZoomOutButton());
        // Zooming out doubles and then limits: 1200 s gives 2, 45 s gives 0.9 instead of 2. In the
        // upside-down range the upper limit wins, so 0.5 s gives 0.05 and not 0.1.
        EXPECT_DOUBLE_EQ(panel->zoom.Get(), c.firstOut);
        // Deactivated here so that the next case's path reaches an inactive panel and its Open is
        // a real activation.
        panel->active.Set(false);
    }
}

TEST_F(PlaybackZoom, TwentyMinutesFromOneSecondToTheWhole)
{
    const auto path = Recording("twenty", 1200.0, 8000.0, {}, 1.0);
    FloatingPointTraps traps;
    Open(path);
    // Each click halves the zoom, so eight give 1/256, which is 300 / 256 = 1.17 s across and
    // still above the limit.
    for (int i = 1; i <= 8; ++i)
        Click(panel->GetZoomInButton());
    EXPECT_DOUBLE_EQ(panel->zoom.Get(), 1.0 / 256.0);
    EXPECT_TRUE(panel->GetZoomInButton().isEnabled());
    // Another halving would be 1/512, or 0.59 s. The zoom stops at 1/300, exactly one second, and
    // the button turns off.
    Click(panel->GetZoomInButton());
    EXPECT_DOUBLE_EQ(panel->zoom.Get(), 1.0 / 300.0);
    EXPECT_FALSE(panel->GetZoomInButton().isEnabled());
    EXPECT_DOUBLE_EQ(panel->GetTimeline().tickSeconds.Get(), 0.1);

    // Back to 300 s across; two doublings reach 4, which is 4 * 300 = 1200 s, the whole recording.
    panel->zoom.Set(1.0);
    Click(panel->GetZoomOutButton());
    Click(panel->GetZoomOutButton());
    EXPECT_DOUBLE_EQ(panel->zoom.Get(), 4.0);
    EXPECT_FALSE(panel->GetZoomOutButton().isEnabled());
    EXPECT_FLOAT_EQ(panel->GetOverview().window.Get(), 1200.0f);
}

TEST_F(PlaybackZoom, UnreadableRecordingDisablesZoomWithoutDividingByZero)
{
    const auto broken = folder.getChildFile("broken.wav");
    broken.replaceWithText("not audio");
    FloatingPointTraps traps;
    Open(broken.getFullPathName());
    EXPECT_EQ(panel->GetDuration(), 0.0);
    EXPECT_FALSE(panel->GetZoomInButton().isEnabled());
    EXPECT_FALSE(panel->GetZoomOutButton().isEnabled());
    // Both buttons are disabled, but the handler is called all the same: with no duration there is
    // no range to limit to, so the zoom must stay where it is.
    Click(panel->GetZoomOutButton());
    Click(panel->GetZoomInButton());
    EXPECT_EQ(panel->zoom.Get(), 1.0);
    // Resizing, seeking and ticking each make the panel work out its scales or position again,
    // which is where a zero duration could become a divisor under the traps.
    panel->setSize(500, 200);
    panel->GetOverview().setSize(300, 12);
    panel->SetPositionSeconds(3.0f);
    panel->timerCallback();
    for (double v : { panel->GetTimeline().pixelsPerMs.Get(), panel->GetWaveform().pixelsPerMillisecond.Get(),
                      panel->GetMarkers().pixelsPerMs.Get(), panel->GetOverview().GetWaveform().pixelsPerMillisecond.Get(),
                      static_cast<double>(panel->GetOverview().window.Get()) })
        EXPECT_TRUE(std::isfinite(v));
    // The overview's scale depends on the duration, so with none it must be exactly 0, not merely
    // finite.
    EXPECT_EQ(panel->GetOverview().GetWaveform().pixelsPerMillisecond.Get(), 0.0);
    EXPECT_EQ(player.position.load(), 0u);
}

//==============================================================================

class PlaybackLayout : public PlaybackPanelRig
{
};

// All bounds follow from the 600 x 300 size set by the rig. The strips fit without gaps: the
// markers run from 21 to 283, where the timeline starts, and it ends at 300. The play head is 17
// wide from 292, so its middle pixel is 300, the same x the three views are given.
TEST_F(PlaybackLayout, PartsSitWhereTheyShould)
{
    Open(Recording("layout", 5.0));
    EXPECT_EQ(panel->GetZoomOutButton().getBounds(), juce::Rectangle<int>(579, 1, 20, 19));
    EXPECT_EQ(panel->GetZoomInButton().getBounds(), juce::Rectangle<int>(557, 1, 20, 19));
    EXPECT_EQ(panel->GetOverview().getBounds(), juce::Rectangle<int>(1, 4, 554, 12));
    EXPECT_EQ(panel->GetTimeline().getBounds(), juce::Rectangle<int>(0, 283, 600, 17));
    EXPECT_EQ(panel->GetPlayHead().getBounds(), juce::Rectangle<int>(292, 21, 17, 262));
    EXPECT_EQ(panel->GetMarkers().getBounds(), juce::Rectangle<int>(0, 21, 600, 262));
    EXPECT_EQ(panel->GetWaveform().getBounds(), juce::Rectangle<int>(0, 63, 600, 188));
    EXPECT_EQ(panel->GetNoRecordingsLabel().getBounds(), juce::Rectangle<int>(0, 137, 600, 25));
    EXPECT_EQ(panel->GetOverview().GetWaveform().getBounds(), juce::Rectangle<int>(0, 0, 554, 12));
    EXPECT_EQ(panel->GetTimeline().playHeadX.Get(), 300);
    EXPECT_EQ(panel->GetWaveform().playHeadX.Get(), 300);
    EXPECT_EQ(panel->GetMarkers().playHeadX.Get(), 300);
    EXPECT_EQ(panel->GetWaveform().columnWidth.Get(), 11);
    EXPECT_EQ(panel->GetOverview().GetWaveform().columnWidth.Get(), 6);
    EXPECT_EQ(panel->GetWaveform().backgroundColour.Get(), juce::Colour(0xFF000000u));
    EXPECT_EQ(panel->GetWaveform().waveformColour.Get(), juce::Colour(0xFF9F9F9Fu));
    WaitForWaveforms();
    plexo::test::SaveScreenshot(*panel, "playback-5s");
}

TEST_F(PlaybackLayout, TenTicksAcrossEveryWindow)
{
    Open(Recording("ticks", 1200.0, 8000.0, {}, 1.0));
    for (double z : { 4.0, 1.0, 1.0 / 32.0, 1.0 / 300.0 })
    {
        SCOPED_TRACE(z);
        panel->zoom.Set(z);
        // The recording is long enough to have a 300 s window at zoom 1, so zoom 4 spans 1200 s
        // with a tick every 120 s, and 1/300 spans one second with a tick every 0.1 s.
        const double a = 300.0 * z;
        auto& t = panel->GetTimeline();
        EXPECT_NEAR(t.tickSeconds.Get() * 10.0, a, 1e-9);
        EXPECT_NEAR(t.pixelsPerMs.Get() * a * 1000.0, 600.0, 1e-9);
        EXPECT_NEAR(panel->GetWaveform().pixelsPerMillisecond.Get() * a * 1000.0, 600.0, 1e-9);
    }
    // The first argument is in milliseconds, the second is the tick spacing in seconds. Tenths
    // appear for the 0.1 s spacing, and hours once there are any: 3725 s is 1 h, 2 min and 5 s.
    EXPECT_EQ(PlaybackPanel::Timeline::TickText(1300.0, 0.1), "00:01.3");
    EXPECT_EQ(PlaybackPanel::Timeline::TickText(125000.0, 1.0), "02:05");
    EXPECT_EQ(PlaybackPanel::Timeline::TickText(3725000.0, 30.0), "1:02:05");
}

TEST_F(PlaybackLayout, TwentyMinutesZoomedIn)
{
    Open(Recording("twenty", 1200.0, 48000.0, { 29.0 * 48000.0, 31.0 * 48000.0 }, 60.0));
    player.SetPosition(30 * 48000);
    panel->PushPosition();
    panel->zoom.Set(1.0 / 64.0); // about 4.7 s across
    WaitForWaveforms();
    // With 30 s in the middle, about 2.34 s show on either side, from 27.66 to 32.34 s. Both
    // markers, at 29 and 31 s, are inside, so the visible range runs from index 0 to 1.
    EXPECT_EQ(panel->GetMarkers().GetFirst(), 0);
    EXPECT_EQ(panel->GetMarkers().GetLast(), 1);
    plexo::test::SaveScreenshot(*panel, "playback-20min-zoomed-markers");
}

//==============================================================================

class PlaybackActivation : public PlaybackPanelRig
{
};

TEST_F(PlaybackActivation, InactivePanelHoldsNothing)
{
    const auto path = Recording("idle", 5.0);
    player.path.Set(path);
    EXPECT_FALSE(panel->isTimerRunning());
    EXPECT_EQ(panel->GetWaveform().file.Get(), "");

    panel->active.Set(true);
    EXPECT_TRUE(panel->isTimerRunning());
    EXPECT_EQ(panel->GetWaveform().file.Get(), path);
    EXPECT_TRUE(panel->GetWaveform().isVisible());

    panel->active.Set(false);
    EXPECT_FALSE(panel->isTimerRunning());
    EXPECT_EQ(panel->GetWaveform().file.Get(), "");
    // A path that changes while the panel is inactive must not reach the waveform either.
    player.path.Set(Recording("other", 5.0));
    EXPECT_EQ(panel->GetWaveform().file.Get(), "");
}

TEST_F(PlaybackActivation, ActivationAndNewFilesResetTheZoom)
{
    Open(Recording("first", 100.0, 48000.0, {}, 1.0));
    panel->zoom.Set(0.5);
    panel->active.Set(false);
    panel->active.Set(true);
    EXPECT_EQ(panel->zoom.Get(), 1.0);

    panel->zoom.Set(0.25);
    const auto second = Recording("second", 40.0, 48000.0, {}, 1.0);
    player.path.Set(second);
    EXPECT_EQ(panel->zoom.Get(), 1.0);
    // The 40 s recording has a 50 s window, so its upper limit is 0.8, yet the new file still
    // starts at zoom 1.
    EXPECT_DOUBLE_EQ(panel->GetZoomMax(), 40.0 / 50.0);
    EXPECT_EQ(panel->GetWaveform().file.Get(), second);
}

TEST_F(PlaybackActivation, QuietTickChangesNothing)
{
    Open(Recording("quiet", 20.0));
    player.SetPosition(48000 * 3);
    // Brings the views to 3 s before anything is counted, so the ticks below find nothing new.
    panel->timerCallback();
    int changes = 0;
    // The connections are declared after the counter they write to, so they are cut before it goes
    // out of scope.
    sigslot::scoped_connection c[] = {
        panel->GetTimeline().position.Changed.connect([&](const std::uint64_t&) { ++changes; }),
        panel->GetWaveform().position.Changed.connect([&](const std::uint64_t&) { ++changes; }),
        panel->GetMarkers().position.Changed.connect([&](const std::uint64_t&) { ++changes; }),
    };
    panel->timerCallback();
    panel->timerCallback();
    EXPECT_EQ(changes, 0);
    player.SetPosition(48000 * 4);
    panel->timerCallback();
    // One change for each of the three views. They take milliseconds, so 4 s in the player becomes
    // 4000.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(panel->GetTimeline().position.Get(), 4000u);
}

TEST_F(PlaybackActivation, EmptyLibraryShowsItsText)
{
    plexo::InstallTranslationTable();
    PlaybackPanel fresh(player, *library, formats, nextMarker, previousMarker);
    fresh.setSize(600, 300);
    fresh.active.Set(true);
    EXPECT_TRUE(fresh.GetNoRecordingsLabel().isVisible());
    EXPECT_EQ(fresh.GetNoRecordingsLabel().getText(), "No recordings available");
    EXPECT_FALSE(fresh.GetWaveform().isVisible());
    EXPECT_FALSE(fresh.GetOverview().isVisible());
    EXPECT_FALSE(fresh.GetZoomInButton().isVisible());
    plexo::test::SaveScreenshot(fresh, "playback-no-file");
    // The panel follows the library by itself: the text goes as soon as an item is listed, with no
    // tick or new activation.
    AddLibraryItem();
    EXPECT_FALSE(fresh.GetNoRecordingsLabel().isVisible());
    // The table is shared by the whole program, so it is taken out again for the tests that
    // follow.
    plexo::RemoveTranslationTable();
}

//==============================================================================

class PlaybackScrub : public PlaybackPanelRig
{
protected:
    void SetUp() override
    {
        Open(Recording("scrub", 60.0, 48000.0, {}, 1.0)); // window 50 s: 12 ms a pixel
        // Twenty seconds leaves room to move both ways. With 50 s across 600 pixels, 12 pixels
        // make one second.
        player.SetPosition(20 * 48000);
        panel->PushPosition();
    }
};

TEST_F(PlaybackScrub, SmallMovesAndClicksDoNothing)
{
    // The pointer strays at most 4 pixels from the press, which does not yet count as a drag. The
    // player must neither move nor start.
    Drag(300.0f, { 303.0f, 296.0f, 304.0f });
    EXPECT_EQ(player.position.load(), 20u * 48000u);
    EXPECT_FALSE(player.IsPlayRequested());
    Drag(300.0f, {});
    EXPECT_FALSE(player.IsPlayRequested());
}

TEST_F(PlaybackScrub, DragMovesLikeTapeAndKeepsThePlayState)
{
    // Paused: 60 px to the left moves 5 s later and stays paused.
    Drag(300.0f, { 280.0f, 240.0f });
    // The whole 60 pixels from the press count, including those before the drag was recognised: 60
    // / 12 = 5 s on top of 20.
    EXPECT_NEAR(Seconds(), 25.0, 1e-4);
    EXPECT_FALSE(player.IsPlayRequested());

    // Playing: the first step pauses, the release resumes, without a player tick between.
    player.Play();
    auto& w = panel->GetWaveform();
    // The steps are sent one by one here, because the paused state between drag and release is
    // what is being checked. Going 60 pixels right takes 5 s off the 25 reached above.
    panel->mouseDown(Event(w, { 300.0f, 20.0f }, { 300.0f, 20.0f }));
    panel->mouseDrag(Event(w, { 300.0f, 20.0f }, { 360.0f, 20.0f }));
    EXPECT_FALSE(player.IsPlayRequested());
    EXPECT_TRUE(panel->IsDragging());
    EXPECT_NEAR(Seconds(), 20.0, 1e-4);
    panel->mouseUp(Event(w, { 300.0f, 20.0f }, { 360.0f, 20.0f }));
    EXPECT_TRUE(player.IsPlayRequested());
    EXPECT_NEAR(Seconds(), 20.0, 1e-4);

    // Dragging past the start stops at 0.
    player.Pause();
    // The first step alone asks for 300 / 12 = 25 s back from 20, which would be below zero; the
    // position is unsigned, so it has to be limited first.
    Drag(300.0f, { 600.0f, 900.0f });
    EXPECT_EQ(player.position.load(), 0u);
}

TEST_F(PlaybackScrub, WheelScrollsThirtyPixelsAUnitAgainstItsDirection)
{
    Wheel(0.0f, 1.0f); // 30 px = 2.5 s back
    EXPECT_NEAR(Seconds(), 17.5, 1e-4);
    // The 15 pixels are 1.25 s, and a negative value moves forward, so 17.5 becomes 18.75. In the
    // next call 9 pixels, or 0.75 s, go back because the horizontal value is positive.
    Wheel(-0.5f, 0.2f); // the larger axis wins: 15 px forward
    EXPECT_NEAR(Seconds(), 18.75, 1e-4);
    Wheel(0.3f, -0.3f); // equal: the horizontal one
    EXPECT_NEAR(Seconds(), 18.0, 1e-4);
}

TEST_F(PlaybackScrub, OverviewSeeksWhereItIsClicked)
{
    auto& o = panel->GetOverview();
    const double d = panel->GetDuration();
    const double L = static_cast<double>(player.GetLength());
    const juce::Point<float> at(200.0f, 5.0f);
    o.mouseDown(Event(o, at, at));
    // The click's share of the overview's 554 pixels is the same share of the recording's length,
    // give or take two samples for rounding.
    EXPECT_NEAR(static_cast<double>(player.position.load()), d * 200.0 / 554.0 / d * L, 2.0);
    // Positions outside the overview are held to the recording: beyond the right edge gives its
    // length, beyond the left edge 0.
    o.mouseDrag(Event(o, at, { 900.0f, 5.0f }));
    EXPECT_EQ(player.position.load(), player.GetLength());
    o.mouseDrag(Event(o, at, { -50.0f, 5.0f }));
    EXPECT_EQ(player.position.load(), 0u);
}

//==============================================================================

class PlaybackMarkers : public PlaybackPanelRig
{
};

TEST_F(PlaybackMarkers, NeighboursOfThePosition)
{
    Open(Recording("markers", 60.0, 48000.0, { 480000.0, 960000.0, 1440000.0 }, 1.0));
    // The markers lie at 10, 20 and 30 s. At the start nothing lies before the position, which is
    // told by the value none and not by 0, since 0 is a valid position.
    EXPECT_EQ(previousMarker.Get(), PlaybackRig::none);
    EXPECT_EQ(nextMarker.Get(), 480000u);

    player.SetPosition(960000);
    panel->timerCallback();
    EXPECT_EQ(previousMarker.Get(), 480000u); // the one exactly here is neither
    EXPECT_EQ(nextMarker.Get(), 1440000u);

    // The transport panel shares the two marker values with the playback panel, so a tick of one
    // enables or disables the buttons of the other.
    TransportPanel transport(player, *library, nextMarker, previousMarker);
    player.SetPosition(1440000);
    panel->timerCallback();
    EXPECT_EQ(nextMarker.Get(), PlaybackRig::none);
    EXPECT_FALSE(transport.GetNextMarkerButton().isEnabled());

    player.SetPosition(100000);
    panel->timerCallback();
    ASSERT_TRUE(transport.GetNextMarkerButton().isEnabled());
    transport.buttonClicked(&transport.GetNextMarkerButton());
    EXPECT_EQ(player.position.load(), 480000u);
    // After the jump the position is exactly on the first marker, which then counts as neither
    // neighbour: the next is the second one and there is no previous. Without this, pressing next
    // again would stay in place.
    panel->timerCallback();
    EXPECT_EQ(nextMarker.Get(), 960000u);
    EXPECT_EQ(previousMarker.Get(), PlaybackRig::none);
}

TEST_F(PlaybackMarkers, FileAtAnotherRateLandsOnOutputSamples)
{
    Open(Recording("cd", 60.0, 44100.0, { 441000.0, 882000.0 }, 1.0));
    ASSERT_EQ(panel->GetMarkers().GetMarkers().markers.size(), 2u);
    // Markers are stored in the file's samples and converted by time: 441000 / 44100 is 10 s,
    // which is 480000 at the output rate. Likewise 882000 becomes 960000.
    EXPECT_EQ(nextMarker.Get(), 480000u);
    player.SetPosition(500000);
    panel->timerCallback();
    EXPECT_EQ(previousMarker.Get(), 480000u);
    EXPECT_EQ(nextMarker.Get(), 960000u);
}
