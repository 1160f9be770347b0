// The channel strip: fader taper, layout, buttons and removal.

#include "MixerViewRig.h"
#include "support/MessageLoop.h"
#include "ui/toolkit/ToolkitTestSupport.h"

#include <cmath>
#include <limits>

namespace plexo::test {
namespace {

TEST(StripTaper, PositionsAndLevelsFollowTheTable)
{
    const DBCurve curve(StripLevelTaper());
    const std::pair<float, float> toDB[] = { { 1.0f, 6.0f }, { 0.0f, -60.0f }, { 0.5f, -3.0f }, { 0.55f, -1.5f } };
    for (const auto& [position, db] : toDB)
        EXPECT_NEAR(curve.PositionToDB(position), db, 1e-4f) << position;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> toPosition[] = { { -80.0f, 0.0f }, { 10.0f, 1.0f }, { nan, 0.0f },
                                                   { inf, 0.0f },    { -inf, 0.0f },  { 0.0f, 0.6f } };
    for (const auto& [db, position] : toPosition)
        EXPECT_NEAR(StripPositionOfDB(curve, db), position, 1e-5f) << db;
}

class StripTaperOnStrip : public MixerViewRig
{
};

TEST_F(StripTaperOnStrip, ALevelBetweenStepsSnapsAndTheNextPollWritesItsStep)
{
    auto& c = PlaceDevice(0, 0);
    auto strip = MakeStrip(c);
    c.currentMix.outputLevelDB.Set(-20.0f);
    EXPECT_NEAR(strip->levelSlider.getValue(), 0.23, 1e-6);
    strip->PollLevelAndMeter();
    EXPECT_NEAR(c.currentMix.outputLevelDB.Get(), -20.4f, 1e-4f);
    EXPECT_NEAR(c.mixes[kStreamMix].outputLevelDB.Get(), -20.4f, 1e-4f);

    // A level that is not a number puts the fader at the bottom; the widget never holds a non-finite value.
    c.currentMix.outputLevelDB.Set(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(strip->levelSlider.getValue(), 0.0);
}

class StripLayout : public MixerViewRig
{
};

TEST_F(StripLayout, ChildrenSitWhereTheStripPutsThem)
{
    auto& c = PlaceDevice(0, 0);
    auto strip = MakeStrip(c);
    EXPECT_EQ(strip->removeButton->getBounds(), juce::Rectangle<int>(66, 5, 15, 15));
    EXPECT_EQ(strip->disableButton.getBounds(), juce::Rectangle<int>(63, 1, 22, 22));
    EXPECT_EQ(strip->nameLabel.getBounds(), juce::Rectangle<int>(0, 31, 148, 17));
    EXPECT_EQ(strip->channelDisc.getBounds(), juce::Rectangle<int>(44, 61, 60, 60));
    EXPECT_EQ(strip->meter->getBounds(), juce::Rectangle<int>(55, 146, 14, 206));
    EXPECT_EQ(strip->levelSlider.getBounds(), juce::Rectangle<int>(75, 146, 20, 206));
    EXPECT_EQ(strip->linkButton.getPosition(), juce::Point<int>(61, 381));
    EXPECT_EQ(strip->listenButton.getPosition(), juce::Point<int>(45, 381));
    EXPECT_EQ(strip->muteButton.getPosition(), juce::Point<int>(76, 381));

    auto mic = MakeMicrophoneStrip(PlaceDevice(1, 1, 2, 13));
    EXPECT_EQ(mic->disconnectedPanel->getBounds(), juce::Rectangle<int>(0, 30, 148, 395));
    EXPECT_EQ(mic->pairingPanel->getBounds(), juce::Rectangle<int>(44, 187, 60, 80));
    EXPECT_EQ(mic->warningIcon->getBounds(), juce::Rectangle<int>(64, 135, 20, 13));
    ASSERT_NE(mic->batteryIndicator, nullptr);
    EXPECT_EQ(mic->batteryIndicator->getBounds(), juce::Rectangle<int>(61, 124, 25, 14));

    // An empty strip lays out nothing and does not fail.
    mic->setSize(0, 0);
}

class StripControls : public MixerViewRig
{
};

TEST_F(StripControls, ButtonsFollowTheShownMixAndEditIt)
{
    struct Case
    {
        MixTypePlexo mix;
        bool disabled;
        bool selected;
    };
    const Case cases[] = { { kStreamMix, false, false }, { kStreamMix, true, false }, { kStreamMix, false, true },
                           { kMix2, false, false },      { kMix2, true, false },      { kMix2, false, true } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "mix " << k.mix << " disabled " << k.disabled << " selected " << k.selected);
        auto& c = PlaceDevice(0, 0);
        Session().selectedMix.Set(k.mix);
        c.currentMix.disabled.Set(k.disabled);
        c.currentMix.outputLevelDB.Set(-6.0f);
        auto strip = MakeStrip(c);
        strip->showDetails.Set(k.selected);

        const bool stream = k.mix == kStreamMix;
        EXPECT_EQ(strip->muteButton.isVisible(), stream);
        EXPECT_EQ(strip->listenButton.isVisible(), stream);
        EXPECT_EQ(strip->matchStreamButton.isVisible(), !stream);
        EXPECT_EQ(strip->linkButton.isVisible(), !stream && !k.disabled);
        EXPECT_EQ(strip->dimOverlay->isVisible(), !stream && k.disabled);

        // A press on the fader: ignored while selected or disabled in another mix; command-click stores 0 dB.
        strip->mouseDown(Press(*strip, { 85.0f, 160.0f }, juce::ModifierKeys::commandModifier));
        strip->mouseUp(Press(*strip, { 85.0f, 160.0f }));
        const bool ignored = k.selected || (!stream && k.disabled);
        EXPECT_FLOAT_EQ(c.currentMix.outputLevelDB.Get(), ignored ? -6.0f : 0.0f);

        // No button flips its own state: the session's values set every toggle.
        strip->buttonClicked(&strip->muteButton);
        EXPECT_TRUE(c.currentMix.mute.Get());
        EXPECT_TRUE(strip->muteButton.getToggleState());
        EXPECT_FALSE(strip->showDetails.Get()); // muting deselects
        strip->showDetails.Set(true);
        strip->buttonClicked(&strip->disableButton);
        EXPECT_EQ(c.currentMix.disabled.Get(), !k.disabled);
        EXPECT_EQ(strip->disableButton.getToggleState(), !k.disabled);
        EXPECT_FALSE(strip->showDetails.Get());
        strip->buttonClicked(&strip->listenButton);
        EXPECT_TRUE(c.solo.Get());
        EXPECT_TRUE(strip->listenButton.getToggleState());
        const bool link = c.currentMix.link.Get();
        strip->buttonClicked(&strip->linkButton);
        EXPECT_EQ(strip->linkButton.getToggleState(), !link);

        strip.reset();
        c.currentMix.mute.Set(false);
        c.currentMix.disabled.Set(false);
        c.solo.Set(false);
        c.currentMix.link.Set(true);
        Session().selectedMix.Set(kStreamMix);
    }
}

TEST_F(StripControls, MatchStreamCopiesTheStreamLevelThenItsMute)
{
    auto& c = PlaceDevice(0, 0);
    c.mixes[kStreamMix].outputLevelDB.Set(-12.0f);
    c.mixes[kStreamMix].mute.Set(true);
    Session().selectedMix.Set(kMix3);
    c.currentMix.link.Set(false);
    c.currentMix.outputLevelDB.Set(3.0f);
    c.currentMix.mute.Set(false);
    auto strip = MakeStrip(c);
    // The marker sits beside the fader at the stream mix's level (position 0.3).
    EXPECT_EQ(strip->matchStreamButton.getBounds().getCentre(), juce::Point<int>(110, 285));
    strip->buttonClicked(&strip->matchStreamButton);
    EXPECT_FLOAT_EQ(c.mixes[kMix3].outputLevelDB.Get(), -12.0f);
    EXPECT_TRUE(c.mixes[kMix3].mute.Get());
    SaveScreenshot(*strip, "strip_other_mix");
}

TEST_F(StripControls, NamesStopAtTwelveCharactersAndTheSoundsNameIsFixed)
{
    auto& c = PlaceDevice(0, 0);
    auto strip = MakeStrip(c);
    strip->nameLabel.showEditor();
    auto* editor = strip->nameLabel.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->insertTextAtCaret("A very long microphone name");
    EXPECT_EQ(editor->getText().length(), Strip::kMaxNameLength);
    strip->nameLabel.hideEditor(false);
    EXPECT_EQ(c.name.Get(), "A very long ");

    auto& sounds = Session().soundsChannel;
    auto soundsStrip = MakeStrip(sounds);
    EXPECT_FALSE(soundsStrip->nameLabel.isEditableOnDoubleClick());
}

TEST_F(StripControls, MetersShowTheMixerReadingsAndTheStripStatesLookRight)
{
    auto& c = PlaceDevice(0, 0);
    c.stereo.Set(true);
    auto& meters = MetersOf(kDeviceChannel1);
    ASSERT_EQ(meters.size(), 2u);
    meters[0].peak.store(0.5f);
    meters[0].level.store(0.25f);
    meters[1].peak.store(std::numeric_limits<float>::quiet_NaN());
    meters[1].level.store(0.125f);
    auto strip = MakeStrip(c);
    strip->PollLevelAndMeter();
    MeterComponent expected(MeterComponent::Vertical);
    expected.stereo.Set(true);
    expected.setSize(14, 206);
    expected.SetLevels({ 0.25f, 0.125f });
    expected.SetPeakLevels({ 0.5f, 0.0f }); // a reading that is not a number shows as silence
    EXPECT_EQ(strip->meter->GetStoredLevels(), expected.GetStoredLevels());
    EXPECT_EQ(strip->meter->GetStoredPeakLevels(), expected.GetStoredPeakLevels());

    // A stereo channel with another number of readings leaves the meter alone.
    std::vector<Meter> three(3);
    three[0].level.store(1.0f);
    Strip odd(c, three, TheMixer(), Recorder(), Session(), kDeviceChannel1, nullptr);
    const auto before = odd.meter->GetStoredLevels();
    odd.PollLevelAndMeter();
    EXPECT_EQ(odd.meter->GetStoredLevels(), before);

    SaveScreenshot(*strip, "strip_stream_mix");

    strip->showDetails.Set(true);
    SaveScreenshot(*strip, "strip_selected");

    Session().selectedMix.Set(kMix1);
    c.currentMix.disabled.Set(true);
    SaveScreenshot(*strip, "strip_disabled");
    Session().selectedMix.Set(kStreamMix);
}

class StripRemove : public MixerViewRig
{
};

TEST_F(StripRemove, ItsOwnRemoveButtonTakesTheChannelOutAndTheRebuildFollows)
{
    PlaceDevice(0, 0, 1, 0);
    PlaceDevice(1, 1, 2, 0);
    Property<MixerChannelTypePlexo> target { kStreamOutput };
    MixerPanel panel(TheMixer(), *rig.engine->hidDevices, Session(), *rig.engine->kadraPads, Recorder(), target,
                     *rig.engine->audioIODevices, menu);
    panel.setSize(600, 425);
    ASSERT_EQ(panel.GetStrips().size(), 2u);

    auto* first = panel.GetStrips()[0].get();
    first->removeButton->setVisible(true);
    first->removeButton->triggerClick();
    RunMessageLoopUntil([&] { return panel.GetStrips().size() == 1u; });
    EXPECT_EQ(panel.GetStrips().size(), 1u);
    EXPECT_TRUE(plexo::IsEmpty(Session().audioDeviceChannels[0].uid.Get()));
}

// The remove button shows while the pointer is over the strip or a child and no recording runs: it follows
// the pointer's moves as the window hands them on, also a move that leaves the strip straight from a child,
// and the recorder's state; a press where it was, while recording, removes nothing.
class RemoveButtonFollowsPointerAndRecorder : public MixerViewRig
{
protected:
    void SetUp() override
    {
        // A window wider than the strip, in the display's top left corner, away from its own pointer.
        window.setBounds(0, 0, 300, 425);
        window.addToDesktop(0);
        window.setVisible(true);
        window.addAndMakeVisible(*strip);
        strip->setTopLeftPosition(0, 0);
        ASSERT_NE(window.getPeer(), nullptr);
    }

    void TearDown() override { window.removeFromDesktop(); }

    /** The pointer at a point of the window (or off it), with these buttons held, in one motion event. */
    void Move(juce::Point<float> where, int buttons = 0)
    {
        // The display's pointer goes there too: a button asks the display where the pointer is.
        juce::Desktop::setMousePosition(window.localPointToGlobal(where).roundToInt());
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(buttons);
        window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where,
                                           juce::ModifierKeys(buttons), juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, ++time);
    }

    void Click(juce::Point<float> where)
    {
        Move(where, juce::ModifierKeys::leftButtonModifier);
        Move(where);
    }

    juce::Point<float> Centre(juce::Component& child) const
    {
        return window.getLocalPoint(&child, child.getLocalBounds().getCentre()).toFloat();
    }

    bool Shown() const { return strip->removeButton->isShowing() && strip->removeButton->isEnabled(); }

    TaloPlexoSession::AudioDeviceChannel& channel = PlaceDevice(0, 0, 1, 0);
    std::unique_ptr<Strip> strip = MakeStrip(channel);
    plexo::test::Backdrop window;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST_F(RemoveButtonFollowsPointerAndRecorder, LeavingFromAChildInOneMoveHidesIt)
{
    const juce::Point<float> away[] = { { 250.0f, 200.0f }, { 600.0f, 600.0f } };
    for (const auto& to : away)
    {
        SCOPED_TRACE(testing::Message() << "to " << to.toString());
        Move(Centre(strip->channelDisc)); // straight onto a child: the strip's own enter never comes
        EXPECT_TRUE(Shown());
        Move(to);
        EXPECT_FALSE(strip->removeButton->isVisible());
    }

    // Over the button itself it turns red; back over the strip, grey.
    Move(Centre(strip->nameLabel));
    Move(Centre(*strip->removeButton));
    ASSERT_TRUE(Shown());
    EXPECT_EQ(strip->removeButton->colour.Get(), juce::Colour(0xffc52137u));
    SaveScreenshot(*strip, "strip_remove_hovered_stopped");
    Move(Centre(strip->nameLabel));
    EXPECT_EQ(strip->removeButton->colour.Get(), juce::Colour(0xff424242u));
}

TEST_F(RemoveButtonFollowsPointerAndRecorder, ARecordingHidesItAndAPressWhereItWasRemovesNothing)
{
    const auto where = Centre(*strip->removeButton);
    Move(Centre(strip->nameLabel));
    Move(where);
    ASSERT_TRUE(Shown());

    Recorder().state.Set(MultiTrackRecorder::Recording);
    EXPECT_FALSE(strip->removeButton->isVisible());
    EXPECT_FALSE(strip->removeButton->isEnabled());
    SaveScreenshot(*strip, "strip_remove_hovered_recording");
    Click(where);
    strip->buttonClicked(strip->removeButton.get()); // a click that was already on its way
    EXPECT_FALSE(plexo::IsEmpty(channel.uid.Get()));

    // Stopped again, under the pointer that never moved: it shows and works.
    Recorder().state.Set(MultiTrackRecorder::Stopped);
    ASSERT_TRUE(Shown());
    bool looked = false; // what the toolkit posted on the button's return runs first
    juce::MessageManager::callAsync([&] { looked = true; });
    ASSERT_TRUE(RunMessageLoopUntil([&] { return looked; }));
    Click(where);
    EXPECT_TRUE(plexo::IsEmpty(channel.uid.Get()));
}

} // namespace
} // namespace plexo::test
