// The pad editor's Mixer page: the action tiles with and without a device, the panels they show, the censor
// sound's buttons and Clear, the fade controls, and the layout.

#include "PadEditorRig.h"
#include "ui/pads/ActionButton.h"
#include "ui/pads/CensorPanel.h"
#include "ui/pads/FadeInOutPanel.h"
#include "ui/toolkit/ToolkitTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

namespace plexo::test {
namespace {

using Mode = KadraPad::ModeType;
using Action = KadraPad::MixerActionType;
using R = juce::Rectangle<int>;

class MixerPadPage : public PadEditorRig
{
protected:
    MixerPadPanel& Page() { return *popover->mixerPage; }
    DraggableSelector& Tiles() { return *Page().actionSelector; }

    KadraPad& MixerPad(int index, Action action = Action::CENSOR)
    {
        auto& pad = Pads().GetPad(index);
        pad.mode.Set(Mode::Mixer);
        pad.mixerAction.Set(action);
        return pad;
    }

    // Reuses a window that is already open, so a test can call this several times, as the loops
    // over devices and rows do. The action is set before the editor opens, so the page comes up
    // with that action's tile and panel.
    KadraPad& OpenOn(int index, Action action = Action::CENSOR)
    {
        if (window == nullptr)
            OpenWindow();
        auto& pad = MixerPad(index, action);
        EXPECT_NE(Open(index), nullptr);
        EXPECT_TRUE(Page().isShowing());
        return pad;
    }

    // The actions behind the tiles from left to right. The cast is to a reference, so an item that
    // is not an ActionButton throws and fails the test instead of being skipped.
    std::vector<int> TileActions()
    {
        std::vector<int> actions;
        for (auto* item : Tiles().items)
            actions.push_back(dynamic_cast<ActionButton&>(*item).action);
        return actions;
    }

    /** The panel on show, by action; -1 for none, -2 for more than one. */
    int PanelShown()
    {
        // The panels stand in the order of the action numbers, from censor (0) to ducking (4), so
        // an index here can be compared with an action directly.
        juce::Component* panels[] = { Page().censorPanel.get(), Page().trashTalkPanel.get(),
                                      Page().backChannelPanel.get(), Page().fadePanel.get(),
                                      Page().duckingPanel.get() };
        int shown = -1;
        // The first visible panel replaces -1 with its index, and a second one turns that into -2.
        // Further ones leave it at -2: with panels 1 and 3 visible the value goes from -1 to 1 to
        // -2.
        for (int i = 0; i < 5; ++i)
            if (panels[i]->isVisible())
                shown = shown == -1 ? i : -2;
        return shown;
    }

    /** Clicks tile k where the strip shows it. */
    void ClickTile(int k)
    {
        auto* tile = Tiles().items[k];
        // Scrolls the tile to about 100 px from the strip's left edge, as far as the ends of the
        // strip allow. At 133 wide it then lies well inside the 407 px the strip shows, so the
        // click lands on a visible part.
        Tiles().viewport.setViewPosition(tile->getX() - 100, 0);
        Click(*tile, tile->getLocalBounds().getCentre());
    }
};

TEST_F(MixerPadPage, TilesFollowTheDevice)
{
    EXPECT_EQ(TileActions(), (std::vector<int> { 0, 1, 2, 3, 4 }));
    // With all five tiles, position and action number are the same.
    EXPECT_EQ(Page().actionOfTile, (std::map<int, int> { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } }));
    std::vector<juce::String> titles;
    for (auto* item : Tiles().items)
        titles.push_back(dynamic_cast<ActionButton&>(*item).title);
    EXPECT_EQ(titles, (std::vector<juce::String> { "Censor", "Trash Talk", "Back Channel", "Fade In/Out", "Ducking" }));

    Pads().deviceUID.Set({ 5, 17 });
    EXPECT_EQ(TileActions(), (std::vector<int> { 0, 2, 3, 4 }));
    // With a device the trash-talk tile (action 1) is gone and the later ones move up a place.
    // From here on a position is no longer an action number: tile 1 stands for action 2, tile 2
    // for 3 and tile 3 for 4.
    EXPECT_EQ(Page().actionOfTile, (std::map<int, int> { { 0, 0 }, { 1, 2 }, { 2, 3 }, { 3, 4 } }));
    EXPECT_EQ(Tiles().selected.Get(), -1); // no tile is marked until the pad or its action changes

    // With a device, a trash-talk pad has no tile: opening it changes neither its action nor the panels.
    auto& pad = MixerPad(2, Action::TRASH_TALK);
    Pads().padBeingEdited.Set(2);
    EXPECT_EQ(pad.mixerAction.Get(), Action::TRASH_TALK);
    EXPECT_EQ(Tiles().selected.Get(), -1);
    pad.mixerAction.Set(Action::FADE_IN_OUT);
    // Fade is action 3 but sits on tile 2, so the selection and the panel number differ.
    EXPECT_EQ(Tiles().selected.Get(), 2);
    EXPECT_EQ(PanelShown(), 3);

    // A first number of -1 stands for no device, and the full row of tiles returns.
    Pads().deviceUID.Set({ -1, 0 });
    EXPECT_EQ(TileActions(), (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST_F(MixerPadPage, ATileClickSetsTheActionAndShowsItsPanel)
{
    for (const bool device : { false, true })
    {
        if (device)
            Pads().deviceUID.Set({ 5, 17 });
        auto& pad = OpenOn(device ? 1 : 0);
        EXPECT_EQ(PanelShown(), 0);
        EXPECT_TRUE(Tiles().items[0]->getToggleState());
        // Runs from the last tile down to the first. The pad opens on censor, so clicking tile 0
        // first would change nothing; clicked last, it has to bring back a panel that had been
        // hidden.
        for (int k = Tiles().items.size() - 1; k >= 0; --k)
        {
            ClickTile(k);
            // Looked up through the map, because with a device the position and the action number
            // differ.
            const int action = Page().actionOfTile.at(k);
            EXPECT_EQ(static_cast<int>(pad.mixerAction.Get()), action) << "tile " << k;
            EXPECT_EQ(PanelShown(), action) << "tile " << k;
            EXPECT_EQ(Tiles().selected.Get(), k);
            for (int j = 0; j < Tiles().items.size(); ++j)
                EXPECT_EQ(Tiles().items[j]->getToggleState(), j == k);
        }
        Pads().padBeingEdited.Set(-1);
        RunMessageLoopFor(20);
    }
}

TEST_F(MixerPadPage, AnotherPadsActionMovesNothing)
{
    auto& edited = MixerPad(0, Action::DUCKING);
    auto& other = MixerPad(1, Action::CENSOR);
    Pads().padBeingEdited.Set(0);
    EXPECT_EQ(Tiles().selected.Get(), 4);
    EXPECT_EQ(PanelShown(), 4);
    // Pad 1 is not being edited, so its change of action must reach neither the tiles nor the
    // panels.
    other.mixerAction.Set(Action::BACK_CHANNEL);
    EXPECT_EQ(Tiles().selected.Get(), 4);
    EXPECT_EQ(PanelShown(), 4);
    EXPECT_EQ(edited.mixerAction.Get(), Action::DUCKING);

    // Moving to another pad shows that pad's action without writing the one left.
    Pads().padBeingEdited.Set(1);
    EXPECT_EQ(Tiles().selected.Get(), 2);
    EXPECT_EQ(edited.mixerAction.Get(), Action::DUCKING);
    // padEdited tells whether the page has a pad at all; it turns false when the index goes to -1.
    EXPECT_TRUE(Page().padEdited.Get());
    Pads().padBeingEdited.Set(-1);
    EXPECT_FALSE(Page().padEdited.Get());
}

TEST_F(MixerPadPage, CensorButtonsFollowTheChoiceAndTheFile)
{
    auto& pad = MixerPad(3);
    pad.name.Set("Bleep");
    Pads().padBeingEdited.Set(3);
    auto& censor = *Page().censorPanel;
    // custom and withPath are what a row sets up; browse, play and clear are the enabled states
    // expected from it.
    struct Row
    {
        bool custom;
        bool withPath;
        bool browse, play, clear;
    };
    // With the beep tone all three buttons are off, even when a path is stored. With a custom
    // sound browse is on, while play and clear also need a path.
    const Row rows[] = { { false, false, false, false, false },
                         { false, true, false, false, false },
                         { true, false, true, false, false },
                         { true, true, true, true, true } };
    for (const auto& r : rows)
    {
        censor.buttonClicked(r.custom ? &censor.customButton : &censor.beepToneButton);
        // Folder numbers start at 1 and pad indices at 0, so the files of pad 3 are in folder 4.
        pad.censorPath.Set(r.withPath ? env.PadFile(4, "Censor", "Bleep.wav") : juce::String());
        EXPECT_EQ(pad.censorCustom.Get(), r.custom);
        EXPECT_EQ(censor.browseButton.isEnabled(), r.browse) << r.custom << r.withPath;
        EXPECT_EQ(censor.playButton.isEnabled(), r.play) << r.custom << r.withPath;
        EXPECT_EQ(censor.clearButton.isEnabled(), r.clear) << r.custom << r.withPath;
        auto& chosen = r.custom ? censor.customButton : censor.beepToneButton;
        auto& other = r.custom ? censor.beepToneButton : censor.customButton;
        EXPECT_EQ(chosen.findColour(juce::TextButton::buttonColourId), juce::Colours::white);
        EXPECT_EQ(chosen.findColour(juce::TextButton::textColourOnId), juce::Colours::black);
        EXPECT_EQ(other.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff2d2d2du));
    }

    // Play runs the pad's action until the next click; browse asks the editor for the chooser.
    censor.buttonClicked(&censor.playButton);
    // The first click on Play starts the pad's action and the next one stops it.
    EXPECT_TRUE(pad.active.Get());
    censor.buttonClicked(&censor.playButton);
    EXPECT_FALSE(pad.active.Get());
    int asked = 0;
    sigslot::scoped_connection c = popover->chooseFileRequested.connect([&] { ++asked; });
    // Returning an empty File stands for a chooser closed without a choice, so no dialog opens and
    // nothing is imported. The count shows that the request reached the editor once.
    popover->chooseSoundFile = [](const juce::String&) { return juce::File(); };
    censor.buttonClicked(&censor.browseButton);
    EXPECT_EQ(asked, 1);
}

TEST_F(MixerPadPage, ChosenCensorFileIsImportedIntoThePadsCensorFolder)
{
    auto& pad = MixerPad(4);
    pad.censorCustom.Set(true);
    Pads().padBeingEdited.Set(4);
    const auto chosen = WriteWav(env.folder["Bleep.wav"], 48000, 4800, 1);
    popover->chooseSoundFile = [&](const juce::String&) { return chosen; };
    Page().censorPanel->buttonClicked(&Page().censorPanel->browseButton);
    // The import is done by a job, so it has to run before the pad's path can be checked.
    env.RunJob();
    // The path points at the copy in the pad's own folder, not at the file that was chosen. Index
    // 4 belongs to folder 5.
    EXPECT_EQ(juce::File(pad.censorPath.Get()), env.PadFolder(5, "Censor").getChildFile("Bleep.wav"));
    // Importing a censor sound must not turn the pad into a sound pad.
    EXPECT_EQ(pad.mode.Get(), Mode::Mixer);
}

TEST_F(MixerPadPage, ClearDeletesOnlyAFileInThePadsOwnCensorFolder)
{
    OpenWindow();
    struct Row
    {
        const char* where;
        const char* answer;
        bool deleted;
    };
    // The row's last value says whether the file itself goes. Every "Clear" empties the pad's
    // path, but only the file in the pad's own Censor folder is deleted. A file in another pad's
    // folder, in the pad's Sound folder or outside the pad folders stays on disk.
    const Row rows[] = { { "own", "Cancel", false },
                         { "own", "Clear", true },
                         { "other pad", "Clear", false },
                         { "own sound folder", "Clear", false },
                         { "elsewhere", "Clear", false } };
    for (const auto& r : rows)
    {
        auto& pad = OpenOn(0);
        pad.name.Set("Intro");
        // The clear button needs both the custom choice and a path; the path follows once the
        // row's file exists.
        pad.censorCustom.Set(true);
        const juce::String where(r.where);
        juce::File file;
        if (where == "own")
            file = juce::File(env.PadFile(1, "Censor", "Bleep.wav"));
        else if (where == "other pad")
            file = juce::File(env.PadFile(3, "Censor", "Bleep.wav"));
        else if (where == "own sound folder")
            file = juce::File(env.PadFile(1, "Sound", "Bleep.wav"));
        else
            file = WriteWav(env.folder["Bleep.wav"], 48000, 480, 1);
        pad.censorPath.Set(file.getFullPathName());

        Page().censorPanel->buttonClicked(&Page().censorPanel->clearButton);
        auto* alert = TopAlert();
        ASSERT_NE(alert, nullptr) << where;
        EXPECT_EQ(alert->getName(), "Clear Intro");
        Answer(alert, r.answer);
        // Emptying the path depends on the answer alone, while deleting also depends on where the
        // file is. For "other pad" with "Clear" the path is emptied and the file remains.
        const bool cleared = juce::String(r.answer) == "Clear";
        EXPECT_EQ(pad.censorPath.Get().isEmpty(), cleared) << where;
        EXPECT_EQ(file.existsAsFile(), !r.deleted) << where;
        EXPECT_EQ(Page().censorPanel->clearButton.isEnabled(), !cleared) << where;
        EXPECT_EQ(Page().censorPanel->playButton.isEnabled(), !cleared) << where;
        // Removes what the row left on disk, so the next one starts without an old Bleep.wav.
        // Where Clear has already deleted the file, this does nothing.
        file.deleteFile();
        Pads().padBeingEdited.Set(-1);
        RunMessageLoopFor(20);
    }
}

TEST_F(MixerPadPage, ClearNeverDeletesForTheDefaultPad)
{
    const auto file = juce::File(env.PadFile(1, "Censor", "Bleep.wav"));
    // Pad 0 owns folder 1, so its file comes back as deletable. An empty File means that nothing
    // may be deleted.
    EXPECT_EQ(MixerPadPanel::CensorPanel::DeletableCensorFile(Pads(), 0, file.getFullPathName()), file);
    // -1 and 64 lie on either side of the bank's 0..63, so neither has a folder of its own, even
    // though the file exists.
    EXPECT_EQ(MixerPadPanel::CensorPanel::DeletableCensorFile(Pads(), -1, file.getFullPathName()), juce::File());
    EXPECT_EQ(MixerPadPanel::CensorPanel::DeletableCensorFile(Pads(), 64, file.getFullPathName()), juce::File());
    EXPECT_EQ(MixerPadPanel::CensorPanel::DeletableCensorFile(Pads(), 1, file.getFullPathName()), juce::File());
    // A path that climbs out of the pad's folder is judged by where it ends.
    const auto climbing = env.sounds.getFullPathName() + "/1/Censor/../../2/Censor/Bleep.wav";
    // The path begins in pad 0's folder 1, but the two steps up lead into folder 2, which belongs
    // to pad 1. Comparing the start of the text would wrongly accept it.
    EXPECT_EQ(MixerPadPanel::CensorPanel::DeletableCensorFile(Pads(), 0, climbing), juce::File());
}

TEST_F(MixerPadPage, FadesShowThePadAndWriteOnlyTheUsersTurns)
{
    auto& pad = MixerPad(5, Action::FADE_IN_OUT);
    pad.fadeInSeconds.Set(1.0f);
    pad.fadeOutSeconds.Set(2.5f);
    auto& fade = *Page().fadePanel;
    int writes = 0;
    // Connected after the pad's values are set and before the pad is edited, so the count holds
    // just what the page writes while it loads the pad.
    sigslot::scoped_connection a = pad.fadeInSeconds.Changed.connect([&](const float&) { ++writes; });
    sigslot::scoped_connection b = pad.fadeOutSeconds.Changed.connect([&](const float&) { ++writes; });
    Pads().padBeingEdited.Set(5);
    RunMessageLoopFor(20);
    EXPECT_EQ(writes, 0);
    EXPECT_FLOAT_EQ(pad.fadeInSeconds.Get(), 1.0f); // a stored 1.0 stays 1.0
    // The control moves in steps of 0.03, so it shows the nearest one: 1.0 becomes 33 x 0.03 =
    // 0.99 and 2.5 becomes 83 x 0.03 = 2.49. Writing that back would alter a pad merely by opening
    // it.
    EXPECT_NEAR(fade.fadeInControl.getValue(), 0.99, 1e-9);
    EXPECT_NEAR(fade.fadeOutControl.getValue(), 2.49, 1e-9);

    // Stored values the control cannot show are limited before they reach it, and stay in the pad.
    const std::pair<float, double> shown[] = { { 7.0f, 3.0 },
                                               { -2.0f, 0.0 },
                                               { std::numeric_limits<float>::quiet_NaN(), 0.0 },
                                               { std::numeric_limits<float>::infinity(), 3.0 },
                                               { -std::numeric_limits<float>::infinity(), 0.0 } };
    for (const auto& [stored, value] : shown)
    {
        pad.fadeOutSeconds.Set(stored);
        EXPECT_DOUBLE_EQ(fade.fadeOutControl.getValue(), value) << stored;
    }
    // The last value stored was minus infinity. The control shows 0 for it, while the pad still
    // holds what was stored.
    EXPECT_TRUE(std::isinf(pad.fadeOutSeconds.Get()));

    // The user's turns snap to 0.03 within 0 to 3.
    const std::pair<double, float> turns[] = { { 1.23, 1.23f }, { 1.0, 0.99f }, { 5.0, 3.0f }, { -1.0, 0.0f } };
    // 1.23 is 41 steps of 0.03 and stays as it is, 1.0 goes to 0.99, and 5 and -1 stop at the ends
    // of the range.
    for (const auto& [turned, stored] : turns)
    {
        // Unlike loading a pad, this notifies as a turn of the knob does, so the snapped value
        // goes into the pad.
        fade.fadeInControl.setValue(turned, juce::sendNotificationSync);
        EXPECT_NEAR(pad.fadeInSeconds.Get(), stored, 1e-6) << turned;
    }
    // The last turn left the control at 0, so 1.23 is set again for the picture.
    fade.fadeInControl.setValue(1.23, juce::sendNotificationSync);
    const auto image = fade.fadeInControl.createComponentSnapshot(fade.fadeInControl.getLocalBounds(), false);
    // The expected picture comes from a second control of the same size and title set to 1.2,
    // which is 40 steps and so is not moved by snapping. Equal pixels mean that 1.23 is drawn just
    // as 1.2 is, cut to one decimal.
    juce::Image expected(juce::Image::ARGB, 95, 55, true);
    {
        juce::Graphics g(expected);
        FadeControl reference(TRANS("FADE_IN"));
        reference.setBounds(0, 0, 95, 55);
        reference.setValue(1.2, juce::dontSendNotification);
        reference.paint(g);
    }
    EXPECT_TRUE(SamePixels(image, expected)); // 1.23 shows "1.2"

    // The switch flips the pad's exclusion and shows it.
    fade.excludeHostSwitch.clicked();
    EXPECT_TRUE(pad.fadeExcludeHost.Get());
    EXPECT_TRUE(fade.excludeHostSwitch.getToggleState());
    // The other direction: a change in the pad moves the switch without a click.
    pad.fadeExcludeHost.Set(false);
    EXPECT_FALSE(fade.excludeHostSwitch.getToggleState());
}

TEST_F(MixerPadPage, LayoutAndScreenshots)
{
    auto& pad = OpenOn(6);
    EXPECT_EQ(Page().getWidth(), 429);
    EXPECT_EQ(Page().getHeight(), 230);
    EXPECT_EQ(Page().triggerModePanel->getBounds(), R(16, 16, 397, 35));
    EXPECT_EQ(Tiles().getBounds(), R(11, 70, 407, 75));
    // The panels lie in one place, directly below the tiles (70 + 75 = 145) and down to the page's
    // end (145 + 85 = 230), which works as long as one is visible at a time.
    EXPECT_EQ(Page().censorPanel->getBounds(), R(11, 145, 407, 85));
    EXPECT_EQ(Page().fadePanel->getBounds(), R(11, 145, 407, 85));
    // Five tiles of 133 need 665 px and the strip shows 407, so it has to scroll.
    EXPECT_EQ(Tiles().items[0]->getWidth(), 133);

    auto& censor = *Page().censorPanel;
    EXPECT_EQ(censor.beepToneButton.getBounds(), R(0, 15, 132, 30));
    EXPECT_EQ(censor.customButton.getBounds(), R(0, 55, 132, 30));
    EXPECT_EQ(censor.browseButton.getBounds(), R(137, 54, 85, 32));
    EXPECT_EQ(censor.playButton.getBounds(), R(226, 54, 85, 32));
    EXPECT_EQ(censor.clearButton.getBounds(), R(316, 55, 83, 30));
    EXPECT_EQ(censor.beepToneButton.getButtonText(), "Beep Tone");
    SaveEditorScreenshot("pad_editor_mixer_censor");

    auto& fade = *Page().fadePanel;
    EXPECT_EQ(fade.fadeOutControl.getBounds(), R(0, 15, 95, 55));
    EXPECT_EQ(fade.fadeInControl.getBounds(), R(186, 15, 95, 55));
    EXPECT_EQ(fade.excludeHostSwitch.getBounds(), R(300, 22, 40, 40));
    EXPECT_EQ(fade.excludeHostText.getBounds(), R(340, 5, 67, 75));
    // The unit texts start where the controls end: 15 + 55 = 70.
    EXPECT_EQ(fade.fadeOutUnit.getBounds(), R(0, 70, 95, 15));
    EXPECT_EQ(fade.fadeInUnit.getBounds(), R(186, 70, 95, 15));
    EXPECT_EQ(fade.fadeGraphic->getDrawableBounds().getWidth(), 84.0f);

    const char* names[] = { "censor", "trash_talk", "back_channel", "fade", "ducking" };
    // Starts at 1 because the censor panel, action 0, has had its screenshot above. The names are
    // indexed by action number.
    for (int action = 1; action < 5; ++action)
    {
        pad.mixerAction.Set(static_cast<Action>(action));
        RunMessageLoopFor(250); // the strip glides the tile to the middle
        SaveEditorScreenshot(juce::String("pad_editor_mixer_") + names[action]);
    }

    // The first editor is let go before the device changes, so the second one opens on the shorter
    // row of tiles.
    Pads().padBeingEdited.Set(-1);
    RunMessageLoopFor(20);
    Pads().deviceUID.Set({ 5, 17 });
    OpenOn(7, Action::BACK_CHANNEL);
    RunMessageLoopFor(250);
    // The result is the action number 2, although with a device the back-channel tile sits at
    // position 1.
    EXPECT_EQ(PanelShown(), 2);
    SaveEditorScreenshot("pad_editor_mixer_device");
}

// Adds nothing to the fixture; it gives the pointer test a suite name of its own.
class MixerPadPageFade : public MixerPadPage
{
};

TEST_F(MixerPadPageFade, ThePointerHidesWhileHeldAndReturnsToThePress)
{
    auto& control = Page().fadePanel->fadeOutControl;
    // The origin of the backdrop puts the control's corner at (100, 100) on the screen, so the
    // point (40, 30) inside it is the screen position (140, 130) used as the press.
    control.setBounds(0, 0, 95, 55);
    Backdrop backdrop;
    backdrop.setBounds(100, 100, 200, 100);
    backdrop.addAndMakeVisible(control);
    backdrop.addToDesktop(0);
    backdrop.setVisible(true);

    const juce::Point<int> press(140, 130);
    juce::Desktop::setMousePosition(press);
    // Some displays do not let a program place the pointer. The checks below would then say
    // nothing about the control, so the test is skipped.
    if (juce::Desktop::getInstance().getMousePosition() != press)
        GTEST_SKIP() << "the display does not move the pointer";

    const juce::Point<float> down(40.0f, 30.0f);
    control.mouseDown(plexo::test::MouseAt(control, down, down));
    EXPECT_TRUE(control.getMouseCursor() == juce::MouseCursor::NoCursor);
    // Moves the real pointer away from the press, as a hand would during a drag. Otherwise its
    // return could not be told from never having moved.
    juce::Desktop::setMousePosition({ 400, 20 });
    // From y = 30 to -70 is 100 px up, past the control's top edge, which a drag is allowed to do.
    control.mouseDrag(plexo::test::MouseAt(control, { 40.0f, -70.0f }, down, true));
    control.mouseUp(plexo::test::MouseAt(control, { 40.0f, -70.0f }, down, true));
    EXPECT_EQ(juce::Desktop::getInstance().getMousePosition(), press);
    EXPECT_TRUE(control.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_GT(control.getValue(), 0.0); // the drag up turned it
    // The control belongs to the fade panel and the backdrop is a local, so the control is taken
    // out before the backdrop goes.
    backdrop.removeChildComponent(&control);
    backdrop.removeFromDesktop();
}

} // namespace
} // namespace plexo::test
