// The mixer panel's strip row and the record panel around it.

#include "support/HangBound.h"
#include "MixerViewRig.h"
#include "ui/mixer/NonTaloStrip.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plexo::test {
namespace {

// Checks the row of channel strips, the record panel that lays it out beside the pads column, and
// the tick that carries fader and meter values between the view and the mixer. Tests place
// channels first and then make a panel, which builds its strips from the session. A later layout
// change rebuilds the strips from the message loop, so a test either runs the loop or calls
// RebuildStrips() itself. The panels hold references to fixture members and to the engine, so they
// are local to each test and are destroyed first.
class MixerPanelView : public MixerViewRig
{
protected:
    // The height equals that of a strip. The default width has room for the few strips of the
    // simple tests; a smaller one forces scrolling.
    std::unique_ptr<MixerPanel> MakePanel(int width = 1100)
    {
        auto panel = std::make_unique<MixerPanel>(TheMixer(), *rig.engine->hidDevices, Session(),
                                                  *rig.engine->kadraPads, Recorder(), target,
                                                  *rig.engine->audioIODevices, menu);
        panel->setSize(width, 425);
        return panel;
    }

    // The channel whose details are open; kStreamOutput means that none are.
    Property<MixerChannelTypePlexo> target { kStreamOutput };
};

TEST_F(MixerPanelView, PacksPositionsAndTheFirstInSearchOrderWins)
{
    PlaceDevice(2, 2, 3, 15);
    PlaceVirtual(0, 0);
    PlaceDevice(3, 0, 4, 15); // the same position as the virtual channel, earlier in search order
    auto panel = MakePanel();
    const auto& strips = panel->GetStrips();
    ASSERT_EQ(strips.size(), 2u);
    // Slot 3 and the virtual channel both claim position 0. Only the device channel gets a strip,
    // and the virtual one is left out, not moved along.
    EXPECT_EQ(strips[0]->GetChannelType(), kDeviceChannel4);
    EXPECT_EQ(strips[1]->GetChannelType(), kDeviceChannel3);
    EXPECT_EQ(strips[0]->getX(), 0);
    // Position 1 is empty and takes no space, so the channel at position 2 comes directly after
    // the first strip, 156 pixels in.
    EXPECT_EQ(strips[1]->getX(), 156);
    EXPECT_NE(dynamic_cast<MicrophoneStrip*>(strips[0].get()), nullptr);
    EXPECT_EQ(panel->addButton->getBounds(), juce::Rectangle<int>(312, 0, 35, 425));

    // Another maker's device gets its own strip, not a microphone strip.
    PlaceDevice(0, 1, 0, 0);
    Session().LayoutChanged();
    // Rebuilds at once, so the test need not wait for the rebuild that LayoutChanged() leaves to
    // the message loop.
    panel->RebuildStrips();
    ASSERT_EQ(panel->GetStrips().size(), 3u);
    EXPECT_EQ(dynamic_cast<MicrophoneStrip*>(panel->GetStrips()[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<NonTaloStrip*>(panel->GetStrips()[1].get()), nullptr);
}

TEST_F(MixerPanelView, RebuildKeepsTheScrollAndClosesTheDetails)
{
    for (int i = 0; i < 4; ++i)
        PlaceDevice(i, i, i + 1, 15);
    PlaceVirtual(0, 4);
    PlaceVirtual(1, 5);
    auto panel = MakePanel(400);
    ASSERT_EQ(panel->GetStrips().size(), 6u);
    // Six strips and the add button: 6 * 156 + 35 = 971.
    EXPECT_EQ(panel->content.getWidth(), 971);
    SaveScreenshot(*panel, "mixer_panel_six_strips");

    panel->viewport.setViewPosition(300, 0);
    target.Set(kDeviceChannel2);
    EXPECT_TRUE(panel->GetStrips()[1]->showDetails.Get());
    EXPECT_FALSE(panel->GetStrips()[0]->showDetails.Get());

    // A tile click moves the details to its channel; the others lose their highlight.
    panel->GetStrips()[2]->channelDisc.triggerClick();
    // triggerClick() only posts the click, so the loop must run before the target can change.
    RunMessageLoopUntil([&] { return target.Get() == kDeviceChannel3; });
    EXPECT_EQ(target.Get(), kDeviceChannel3);
    EXPECT_FALSE(panel->GetStrips()[1]->showDetails.Get());

    Session().LayoutChanged(); // rebuilt after the handler returns
    // Still the old target: rebuilding inside the handler could destroy the strip whose event is
    // being handled.
    EXPECT_EQ(target.Get(), kDeviceChannel3);
    // The rebuild closes the details by setting the target back, which is also the sign that it
    // has run.
    RunMessageLoopUntil([&] { return target.Get() == kStreamOutput; });
    EXPECT_EQ(target.Get(), kStreamOutput);
    EXPECT_EQ(panel->viewport.getViewPositionX(), 300);

    // Fewer strips: the position is clamped to the new range.
    Session().virtualChannels[0].uid.Set(EmptyChannelUID());
    Session().virtualChannels[1].uid.Set(EmptyChannelUID());
    panel->RebuildStrips();
    EXPECT_EQ(panel->content.getWidth(), 4 * 156 + 35);
    // The viewport shows 392 pixels, so the furthest position is 659 - 392 = 267 and the earlier
    // 300 is pulled back to it.
    EXPECT_EQ(panel->viewport.getViewPositionX(), 659 - 392);

    panel->ScrollToEnd();
    EXPECT_EQ(panel->viewport.getViewPositionX(), 659 - 392);
}

TEST_F(MixerPanelView, AddButtonFollowsTheMixAndTheRecorder)
{
    auto panel = MakePanel();
    EXPECT_TRUE(panel->addButton->isVisible());
    Session().selectedMix.Set(kMix4);
    // The button is hidden for another mix, but only disabled during a recording.
    EXPECT_FALSE(panel->addButton->isVisible());
    Session().selectedMix.Set(kStreamMix);
    EXPECT_TRUE(panel->addButton->isVisible());
    panel->OnRecordStateChanged(MultiTrackRecorder::Recording);
    EXPECT_FALSE(panel->addButton->isEnabled());
    panel->OnRecordStateChanged(MultiTrackRecorder::Stopped);
    EXPECT_TRUE(panel->addButton->isEnabled());
}

class RecordPanelView : public MixerViewRig
{
protected:
    std::unique_ptr<RecordPanel> MakePanel()
    {
        auto& e = *rig.engine;
        overlay = std::make_unique<ShowDetailsOverlay>(Session(), TheMixer());
        auto panel = std::make_unique<RecordPanel>(TheMixer(), *e.hidDevices, Session(), *e.kadraPads, Recorder(),
                                                   *e.soundPadAssigner, *e.formatManager, *overlay,
                                                   *e.audioIODevices, menu);
        panel->setSize(990, 443);
        return panel;
    }

    // The panel keeps a reference to the overlay, so it belongs to the fixture and outlives the
    // panel made in a test.
    std::unique_ptr<ShowDetailsOverlay> overlay;
};

TEST_F(RecordPanelView, MakesRoomForThePadsColumnWhileTheSoundsChannelExists)
{
    // The pads column depends on this channel, so it is removed before the panel is made.
    Session().RemoveChannel(ChannelUID { { 8, 0 }, 1 });
    PlaceDevice(0, 0);
    auto panel = MakePanel();
    const int h = 443 - 18;
    EXPECT_FALSE(panel->padsPanel->isVisible());
    EXPECT_FALSE(panel->shadow->isVisible());
    // A margin of 9 at the top, bottom and right: 990 - 9 = 981 wide and 443 - 18 = 425 high.
    EXPECT_EQ(panel->mixerPanel->getBounds(), juce::Rectangle<int>(0, 9, 981, h));

    Session().AddChannel(ChannelUID { { 8, 0 }, 1 });
    RunMessageLoopUntil([&] { return panel->padsPanel->isVisible(); });
    EXPECT_TRUE(panel->shadow->isVisible());
    // The pads column takes 347 of the 981 and a gap of 9 is kept: 981 - 347 - 9 = 625.
    EXPECT_EQ(panel->mixerPanel->getBounds(), juce::Rectangle<int>(0, 9, 625, h));
    EXPECT_EQ(panel->padsPanel->getBounds(), juce::Rectangle<int>(634, 9, 347, h));
    EXPECT_EQ(panel->shadow->getBounds(), juce::Rectangle<int>(559, 9, 75, h));
    // Start as true, so that false can only come from the call.
    bool self = true, children = true;
    panel->shadow->getInterceptsMouseClicks(self, children);
    // The shadow covers x 559 to 634 and so lies over the right end of the mixer panel; strips
    // under it must still get their clicks.
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    SaveScreenshot(*panel, "record_panel");

    // Narrower than the pads column: it takes everything, the rest shrink to nothing.
    panel->setSize(300, 443);
    // 300 - 9 = 291 is less than the 347 the column wants.
    EXPECT_EQ(panel->padsPanel->getBounds(), juce::Rectangle<int>(0, 9, 291, h));
    EXPECT_EQ(panel->shadow->getWidth(), 0);
    EXPECT_EQ(panel->mixerPanel->getWidth(), 0);
}

TEST_F(RecordPanelView, TickPollsEveryStripsFaderAndMeter)
{
    auto& a = PlaceDevice(0, 0);
    auto& b = PlaceDevice(1, 1, 2);
    auto panel = MakePanel();
    ASSERT_EQ(panel->mixerPanel->GetStrips().size(), 2u);
    for (const auto& s : panel->mixerPanel->GetStrips())
        s->levelSlider.setValue(0.5, juce::dontSendNotification);
    MetersOf(kDeviceChannel2)[0].level.store(0.5f);
    panel->timerCallback();
    // The sliders were moved without notification, so the level can only have come from the poll;
    // 0.5 on the slider is -3 dB.
    EXPECT_FLOAT_EQ(a.currentMix.outputLevelDB.Get(), -3.0f);
    EXPECT_FLOAT_EQ(b.currentMix.outputLevelDB.Get(), -3.0f);
    EXPECT_GT(panel->mixerPanel->GetStrips()[1]->meter->GetStoredLevels().first, 0.0f);
}

TEST_F(RecordPanelView, TickSaysWhetherAFaderOrAMeterMoved)
{
    PlaceDevice(0, 0);
    auto panel = MakePanel();
    // The first tick takes in the starting values, so its result is not checked.
    panel->ViewTick();
    EXPECT_FALSE(panel->ViewTick()) << "nothing changed since the last tick";
    MetersOf(kDeviceChannel1)[0].level.store(0.5f);
    EXPECT_TRUE(panel->ViewTick()) << "a meter rose";
    EXPECT_FALSE(panel->ViewTick());
    panel->mixerPanel->GetStrips()[0]->levelSlider.setValue(0.3, juce::dontSendNotification);
    EXPECT_TRUE(panel->ViewTick()) << "a fader moved";
    EXPECT_FALSE(panel->ViewTick());
}

class MixerViewRealtime : public RecordPanelView
{
};

TEST_F(MixerViewRealtime, MetersWrittenByTheAudioThreadAreReadWithoutRaces)
{
    for (int i = 0; i < 4; ++i)
        PlaceDevice(i, i, i + 1);
    PlaceVirtual(0, 4);
    PlaceVirtual(1, 5);
    auto panel = MakePanel();
    for (const auto& s : panel->mixerPanel->GetStrips())
        s->levelSlider.setValue(0.5, juce::dontSendNotification); // meters show the level after the fader
    std::atomic<bool> stop { false };
    std::atomic<int> passes { 0 };
    // Gathered before the thread starts, so that the thread never looks anything up in the mixer's
    // map.
    std::vector<std::vector<Meter>*> cells;
    for (auto& [type, meters] : TheMixer().channelMeters)
        cells.push_back(&meters);
    // Captures locals by reference and must be joined before they go. No ASSERT may stand between
    // here and the join: its early return would destroy a running thread and end the process.
    std::thread audio([&] {
        float block[64];
        float phase = 0.0f;
        const float fast = MeterDecayFast(48000.0), slow = MeterDecaySlow(48000.0);
        while (!stop.load())
        {
            for (float& x : block)
                x = std::sin(phase += 0.05f) * 0.5f;
            for (auto* meters : cells)
                for (auto& m : *meters)
                    m.Follow(block, 64, slow, fast);
            passes.fetch_add(1);
        }
    });
    // Reads overlap writes: at least 1000 reads, and on until the writer has made a few passes (it may start
    // late on a loaded machine).
    const auto deadline = std::chrono::steady_clock::now() + plexo::test::hangBound;
    // The deadline only ends the wait for a writer that never gets going; the checks below then
    // fail instead of the test hanging.
    for (int i = 0; i < 1000 || (passes.load() < 10 && std::chrono::steady_clock::now() < deadline); ++i)
        panel->timerCallback();
    stop.store(true);
    audio.join();

    // What the audio thread wrote reaches every strip's meter (ThreadSanitizer builds also see any race).
    panel->timerCallback();
    const auto& strips = panel->mixerPanel->GetStrips();
    ASSERT_EQ(strips.size(), 6u);
    for (std::size_t i = 0; i < strips.size(); ++i)
    {
        EXPECT_GT(strips[i]->meter->GetStoredLevels().first, 0.0f) << "strip " << i;
        EXPECT_GT(strips[i]->meter->GetStoredPeakLevels().first, 0.0f) << "strip " << i;
    }
}

} // namespace
} // namespace plexo::test
