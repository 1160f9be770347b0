// The pad editor popover: opening and closing by the pad being edited, its layout and tabs, renaming,
// recolouring, mode switching, deleting a pad, and the page of a pad the program cannot edit.

#include "PadEditorRig.h"
#include "app/Translations.h"

namespace plexo::test {
namespace {

using Mode = KadraPad::ModeType;
using R = juce::Rectangle<int>;

// Drives the pad editor through the bank's padBeingEdited value: an index opens the editor or
// rebinds it, and -1 closes it. The checks then read the popover's widgets, the pad's fields and
// the files on disk. The editor's content follows the index at once, even without a window, but a
// box is deleted through the message loop, so tests that show one call OpenWindow first, then
// Open, and wait with BoxGone. Clicks go through the window's peer where mouse delivery matters
// and straight to buttonClicked elsewhere. The fixture classes add nothing to the rig and just
// group the tests by name.
class PadEditorOpen : public PadEditorRig
{
};

// Takes one editor through open, rebind, close, self-dismissal and device arrival, and each stage
// starts from the state the last one left. The SafePointer turns null when the box is deleted,
// which is how the test tells a reused box from a replaced one.
TEST_F(PadEditorOpen, FollowsPadBeingEdited)
{
    OpenWindow(1100, 720);
    env.SoundPad(5).name.Set("Five");
    env.SoundPad(9).name.Set("Nine");

    juce::Component::SafePointer<juce::CallOutBox> box = Open(5);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getComponentID(), "SoundPadsPopover");
    EXPECT_EQ(box->getParentComponent(), window.get());
    EXPECT_FALSE(box->isAlwaysOnTop());
    // The target is the right-hand 200 pixels of the window (900 + 200 = 1100), so these numbers
    // hold for the 1100 by 720 size passed to OpenWindow above.
    EXPECT_EQ(popover->GetBoxTarget(), R(900, 99, 200, 548));
    EXPECT_EQ(BoxesInWindow(), 1);
    EXPECT_EQ(popover->nameLabel.getText(), "Five");
    // The box stays open: the test's window keeps the focus on its own display, so the process stays in front
    // (boxes of a process in the background are dismissed).
    RunMessageLoopFor(300);
    ASSERT_NE(box, nullptr);
    // Passing false asks whether the box is anywhere in the modal stack, not whether it is the
    // foremost modal component.
    EXPECT_TRUE(box->isCurrentlyModal(false));

    // Another pad rebinds the open box.
    Pads().padBeingEdited.Set(9);
    RunMessageLoopFor(5);
    EXPECT_EQ(Box(), box.getComponent());
    EXPECT_EQ(BoxesInWindow(), 1);
    EXPECT_EQ(popover->nameLabel.getText(), "Nine");

    // -1 dismisses it.
    Pads().padBeingEdited.Set(-1);
    EXPECT_TRUE(BoxGone(box));
    // The rig owns the popover and the box merely shows it. It must therefore be detached, not
    // deleted, when the box goes, or the next Open would work on a dead component.
    EXPECT_EQ(popover->getParentComponent(), nullptr);

    // The box going by itself (its own dismissal) sets -1.
    box = Open(5);
    ASSERT_NE(box, nullptr);
    // Here the close starts at the box and not at the bank. The editor has to write -1 back,
    // otherwise the bank would still name pad 5 as being edited with no box on screen.
    box->dismiss();
    EXPECT_TRUE(BoxGone(box));
    EXPECT_EQ(Pads().padBeingEdited.Get(), -1);

    // A device arriving closes it.
    box = Open(9);
    ASSERT_NE(box, nullptr);
    Pads().deviceUID.Set({ 5, 17 });
    EXPECT_TRUE(BoxGone(box));
    EXPECT_EQ(Pads().padBeingEdited.Get(), -1);
}

// No messages run between setting -1 and setting 2, so the first box still awaits deletion when
// the second is requested. A late dismissal callback from the first box must not write -1 over the
// new 2, nor take the popover away from the new box. The extra 20 ms after BoxGone gives such a
// late effect time to show.
TEST_F(PadEditorOpen, ClosedAndReopenedAtOnceGetsANewBox)
{
    OpenWindow();
    juce::Component::SafePointer<juce::CallOutBox> first = Open(2);
    ASSERT_NE(first, nullptr);
    // The first box is deleted asynchronously; the reopened editor must not go with it.
    Pads().padBeingEdited.Set(-1);
    Pads().padBeingEdited.Set(2);
    EXPECT_TRUE(BoxGone(first));
    RunMessageLoopFor(20);
    EXPECT_EQ(Pads().padBeingEdited.Get(), 2);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(BoxesInWindow(), 1);
}

// Relies on no top-level window being left over from an earlier test, hence the ASSERT. With
// nowhere to open, the request is kept: the index stays 5 and is not reset to -1.
TEST_F(PadEditorOpen, WithoutWindowNothingShows)
{
    ASSERT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    Pads().padBeingEdited.Set(5);
    RunMessageLoopFor(5);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_EQ(popover->getParentComponent(), nullptr);
    EXPECT_EQ(Pads().padBeingEdited.Get(), 5);
}

// Destroys the popover while its box is still on screen. The later dismissal must not call back
// into the deleted editor, and the index staying at 1 shows that the usual write of -1 did not
// happen.
TEST_F(PadEditorOpen, BoxOutlivingTheEditorCallsNothing)
{
    OpenWindow();
    juce::Component::SafePointer<juce::CallOutBox> box = Open(1);
    ASSERT_NE(box, nullptr);
    popover.reset(); // shut-down with the editor open
    box->dismiss();
    EXPECT_TRUE(BoxGone(box));
    EXPECT_EQ(Pads().padBeingEdited.Get(), 1);
}

class PadEditorLayout : public PadEditorRig
{
};

TEST_F(PadEditorLayout, BoundsAndTabs)
{
    auto& p = *popover;
    EXPECT_EQ(p.getBounds(), R(0, 0, 439, 417));
    EXPECT_EQ(p.modeSelector->getBounds(), R(5, 5, 429, 71));
    EXPECT_EQ(p.nameLabel.getBounds(), R(74, 106, 283, 33));
    EXPECT_EQ(p.deleteButton.getBounds(), R(393, 107, 27, 30));
    EXPECT_EQ(p.editNameButton.getBounds(), R(351, 107, 31, 31));
    EXPECT_EQ(p.colourPicker->getBounds(), R(64, 158, 310, 24));
    for (juce::Component* page : { static_cast<juce::Component*>(p.soundPage.get()),
                                   static_cast<juce::Component*>(p.effectsPage.get()),
                                   static_cast<juce::Component*>(p.mixerPage.get()),
                                   static_cast<juce::Component*>(p.midiPage.get()) })
        EXPECT_EQ(page->getBounds(), R(5, 182, 429, 230));
    EXPECT_EQ(p.unsupportedPage->getBounds(), R(5, 76, 429, 336));

    auto& tabs = p.modeSelector->tabs;
    const juce::String texts[] = { "Sound", "Effects", "Mixer", "Midi" };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(tabs[i]->getButtonText(), texts[i]);
    // Without a device: Sound, Effects, Mixer in three columns; MIDI hidden.
    EXPECT_EQ(tabs[0]->getBounds(), R(0, 0, 143, 71));
    // The selector is 429 wide, so three columns take 429 / 3 = 143 each and start at 0, 143 and
    // 286.
    EXPECT_EQ(tabs[1]->getBounds(), R(143, 0, 143, 71));
    EXPECT_EQ(tabs[2]->getBounds(), R(286, 0, 143, 71));
    EXPECT_FALSE(tabs[3]->isVisible());
    // With one: four columns of 107.
    Pads().deviceUID.Set({ 5, 17 });
    ASSERT_TRUE(tabs[3]->isVisible());
    // 429 / 4 is rounded down to 107, so the fourth tab starts at 321, ends at 428 and leaves one
    // pixel free at the right.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs[size_t(i)]->getBounds(), R(107 * i, 0, 107, 71)) << i;
    Pads().deviceUID.Set({ -1, 0 });
    EXPECT_FALSE(tabs[3]->isVisible());

    // On 0xff525252, off 0xff2a2a2a; the tab of the pad's mode is on.
    env.SoundPad(0);
    Pads().padBeingEdited.Set(0);
    EXPECT_TRUE(tabs[0]->getToggleState());
    EXPECT_FALSE(tabs[2]->getToggleState());
    EXPECT_EQ(Argb(Paint(*tabs[0]), 2, 2), 0xff525252u);
    EXPECT_EQ(Argb(Paint(*tabs[2]), 2, 2), 0xff2a2a2au);
    // Changes the mode on the pad itself, not through a tab, so the toggle states and the visible
    // page have to come from the editor listening to the bound pad.
    Pads().GetPad(0).mode.Set(Mode::Mixer);
    EXPECT_TRUE(tabs[2]->getToggleState());
    EXPECT_FALSE(tabs[0]->getToggleState());
    EXPECT_TRUE(p.mixerPage->isVisible());
    EXPECT_FALSE(p.soundPage->isVisible());
}

TEST_F(PadEditorLayout, Screenshots)
{
    OpenWindow();
    SoundPadWithFile(0, "Applause").colour.Set(juce::Colour(0xff00d1ffu));
    auto* box = Open(0);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(popover->soundPage->isVisible());
    SaveScreenshot(*box, "pad_editor_sound");
    // A device arriving closes an open editor, so the box is closed and its deletion allowed to
    // run before the device is set. The second picture then shows a box opened with the device
    // already present.
    Pads().padBeingEdited.Set(-1);
    RunMessageLoopFor(20);

    Pads().deviceUID.Set({ 5, 17 });
    box = Open(0);
    ASSERT_NE(box, nullptr);
    SaveScreenshot(*box, "pad_editor_sound_device");
}

class PadEditorActions : public PadEditorRig
{
};

// Seeds an Empty pad with leftover settings, then opens it. Opening alone assigns Sound mode and
// resets the fields: OneShot becomes Toggle, loop goes off, replay goes on and the path is
// emptied. Just the reference to the file is dropped, so the file on disk must survive. PadFile
// counts pads from 1, so index 6 is folder 7.
TEST_F(PadEditorActions, EmptyPadBecomesSoundPadKeepingFiles)
{
    auto& pad = Pads().GetPad(6);
    const juce::File file(env.PadFile(7, "Sound", "Old.wav"));
    pad.soundPath.Set(file.getFullPathName());
    pad.pressMode.Set(KadraPad::PressModeType::OneShot);
    pad.loop.Set(true);
    ASSERT_EQ(pad.mode.Get(), Mode::Empty);

    Pads().padBeingEdited.Set(6);
    EXPECT_EQ(pad.mode.Get(), Mode::Sound);
    EXPECT_EQ(pad.pressMode.Get(), KadraPad::PressModeType::Toggle);
    EXPECT_FALSE(pad.loop.Get());
    EXPECT_TRUE(pad.replay.Get());
    EXPECT_TRUE(pad.soundPath.Get().isEmpty());
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_TRUE(popover->soundPage->isVisible());
    EXPECT_TRUE(popover->modeSelector->tabs[0]->getToggleState());
}

TEST_F(PadEditorActions, ColourOffThePaletteSelectsTheFirst)
{
    // Whatever the index was before, the picker and the pad agree on entry 0 afterwards.
    for (const int before : { 3, 0 })
    {
        env.SoundPad(1).colour.Set(Pads().palette.Get()[size_t(before)]);
        Pads().padBeingEdited.Set(1);
        ASSERT_EQ(popover->colourIndex.Get(), before);
        Pads().padBeingEdited.Set(-1);

        env.SoundPad(2).colour.Set(juce::Colour(0xff123456u));
        Pads().padBeingEdited.Set(2);
        EXPECT_EQ(popover->colourIndex.Get(), 0) << before;
        EXPECT_EQ(Pads().GetPad(2).colour.Get(), juce::Colour(0xffff0000u)) << before;
        Pads().padBeingEdited.Set(-1);
    }
    // Picking recolours the edited pad.
    Pads().padBeingEdited.Set(2);
    popover->colourIndex.Set(8);
    EXPECT_EQ(Pads().GetPad(2).colour.Get(), juce::Colour(0xff0066ffu));
}

TEST_F(PadEditorActions, NameIsLimitedAndStoredWhenTheEditorCloses)
{
    OpenWindow();
    env.SoundPad(4).name.Set("Drums");
    ASSERT_NE(Open(4), nullptr);
    popover->buttonClicked(&popover->editNameButton);
    auto* editor = popover->nameLabel.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // The limit is 25 characters, so the final "z" is dropped while typing. The pad keeps "Drums"
    // until the text editor is hidden; passing false to hideEditor keeps the typed text instead of
    // discarding it.
    editor->insertTextAtCaret("abcdefghijklmnopqrstuvwxyz"); // 26 characters
    EXPECT_EQ(editor->getText(), "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(Pads().GetPad(4).name.Get(), "Drums");
    popover->nameLabel.hideEditor(false);
    EXPECT_EQ(Pads().GetPad(4).name.Get(), "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(popover->nameLabel.getText(), "abcdefghijklmnopqrstuvwxy");
}

// Sends real presses through the window, so the tabs must be laid out and reachable inside the
// box. active is set again before the second click because the first one cleared it; without that
// the second check would pass without testing anything.
TEST_F(PadEditorActions, TabPressStopsThePadAndSwitchesItsMode)
{
    OpenWindow();
    auto& pad = env.SoundPad(3);
    ASSERT_NE(Open(3), nullptr);
    auto& tabs = popover->modeSelector->tabs;

    // The tab of the current mode: the pad stops, its mode stays.
    pad.active.Set(true);
    Click(*tabs[0], { 20, 20 });
    EXPECT_FALSE(pad.active.Get());
    EXPECT_EQ(pad.mode.Get(), Mode::Sound);

    // Another tab switches the mode and the page.
    pad.active.Set(true);
    Click(*tabs[2], { 20, 20 });
    EXPECT_FALSE(pad.active.Get());
    EXPECT_EQ(pad.mode.Get(), Mode::Mixer);
    EXPECT_TRUE(popover->mixerPage->isVisible());
    Click(*tabs[1], { 20, 20 });
    EXPECT_EQ(pad.mode.Get(), Mode::Effects);
    EXPECT_TRUE(popover->effectsPage->isVisible());
}

class PadEditorDelete : public PadEditorRig
{
};

// The editor closes before the question is answered, so the index is -1 and the box is gone while
// the alert is up. Cancel has to bring back index 3 from what the delete action remembered, since
// the bank no longer holds it.
TEST_F(PadEditorDelete, CancelReopensTheSamePad)
{
    OpenWindow();
    SoundPadWithFile(3, "Airhorn");
    juce::Component::SafePointer<juce::CallOutBox> box = Open(3);
    ASSERT_NE(box, nullptr);
    popover->buttonClicked(&popover->deleteButton);
    EXPECT_EQ(Pads().padBeingEdited.Get(), -1);
    auto* alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Delete Airhorn");
    EXPECT_EQ(TRANS("SOUNDPAD_REMOVE_CONFIRMATION"), "Are you sure you want to remove this pad?");
    EXPECT_TRUE(BoxGone(box));
    Answer(alert, "Cancel");
    RunMessageLoopFor(5);
    EXPECT_EQ(Pads().padBeingEdited.Get(), 3);
    EXPECT_NE(Box(), nullptr);
    EXPECT_EQ(Pads().GetPad(3).mode.Get(), Mode::Sound);
}

TEST_F(PadEditorDelete, DeleteRemovesOnlyThePadsFolders)
{
    OpenWindow();
    auto& pad = SoundPadWithFile(11, "Cheer");
    pad.censorPath.Set(env.PadFile(12, "Censor", "Bleep.wav"));
    // Pad index 11 owns folder 12, so folder 13 belongs to the next pad and shows that the
    // deletion does not spill over.
    const juce::File neighbour(env.PadFile(13, "Sound", "Other.wav"));
    int cleared = 0;
    sigslot::scoped_connection c = pad.Cleared.connect([&] { ++cleared; });

    ASSERT_NE(Open(11), nullptr);
    popover->buttonClicked(&popover->deleteButton);
    Answer(TopAlert(), "Delete");
    // Lets pending messages run, so a box reopened by mistake after the deletion would be caught
    // by the checks on the index and the box.
    RunMessageLoopFor(20);
    EXPECT_FALSE(env.PadFolder(12, "Sound").exists());
    EXPECT_FALSE(env.PadFolder(12, "Censor").exists());
    EXPECT_TRUE(neighbour.existsAsFile());
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(pad.mode.Get(), Mode::Empty);
    EXPECT_EQ(Pads().padBeingEdited.Get(), -1);
    EXPECT_EQ(Box(), nullptr);
}

// A pad can point at a file the user keeps elsewhere. Deleting the pad empties it, but neither
// that file nor its directory may be removed with it.
TEST_F(PadEditorDelete, FileOutsideTheSoundsFolderStays)
{
    OpenWindow();
    auto music = env.folder["Music"];
    music.createDirectory();
    const auto song = WriteWav(music.getChildFile("song.wav"), 48000, 480, 1);
    auto& pad = env.SoundPad(0);
    pad.soundPath.Set(song.getFullPathName());

    ASSERT_NE(Open(0), nullptr);
    popover->buttonClicked(&popover->deleteButton);
    Answer(TopAlert(), "Delete");
    EXPECT_TRUE(music.isDirectory());
    EXPECT_TRUE(song.existsAsFile());
    EXPECT_EQ(pad.mode.Get(), Mode::Empty);
}

class UnsupportedPadPage : public PadEditorRig
{
};

TEST_F(UnsupportedPadPage, OnlyPageAndTabsTakeNoClicks)
{
    OpenWindow();
    auto& pad = SoundPadWithFile(7, "Device Fx");
    pad.supported.Set(false);
    auto* box = Open(7);
    ASSERT_NE(box, nullptr);
    auto& p = *popover;
    EXPECT_TRUE(p.unsupportedPage->isVisible());
    for (juce::Component* page : { static_cast<juce::Component*>(p.soundPage.get()),
                                   static_cast<juce::Component*>(p.effectsPage.get()),
                                   static_cast<juce::Component*>(p.mixerPage.get()),
                                   static_cast<juce::Component*>(p.midiPage.get()) })
        EXPECT_FALSE(page->isVisible());
    EXPECT_NEAR(p.modeSelector->getAlpha(), 0.5f, 0.01f);
    // The click lands on the Mixer tab, which would switch the mode on a supported pad. The mode
    // staying Sound shows that the faded selector ignores the mouse as well as looking inactive.
    Click(*p.modeSelector->tabs[2], { 20, 20 });
    EXPECT_EQ(pad.mode.Get(), Mode::Sound);
    EXPECT_EQ(p.unsupportedPage->clearButton.getBounds(), R(116, 210, 196, 35));
    EXPECT_EQ(p.unsupportedPage->clearButton.getButtonText(), "Clear Pad");
    SaveScreenshot(*box, "pad_editor_unsupported");

    // Supported again while open: the page of the pad's mode.
    pad.supported.Set(true);
    EXPECT_TRUE(p.soundPage->isVisible());
    EXPECT_FALSE(p.unsupportedPage->isVisible());
    EXPECT_NEAR(p.modeSelector->getAlpha(), 1.0f, 0.01f);
}

TEST_F(UnsupportedPadPage, ClearPadKeepsFilesAndCloses)
{
    OpenWindow();
    auto& pad = SoundPadWithFile(7, "Device Fx");
    // The file is taken from the pad before the clear, so the later check on disk does not depend
    // on what happens to soundPath.
    const juce::File file(pad.soundPath.Get());
    pad.supported.Set(false);
    juce::Component::SafePointer<juce::CallOutBox> box = Open(7);
    ASSERT_NE(box, nullptr);
    // The point is the middle of the 196 by 35 button: 196 / 2 = 98 and 35 / 2 rounded down is 17.
    Click(popover->unsupportedPage->clearButton, { 98, 17 });
    EXPECT_EQ(pad.mode.Get(), Mode::Empty);
    EXPECT_TRUE(pad.supported.Get());
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(Pads().padBeingEdited.Get(), -1);
    EXPECT_TRUE(BoxGone(box));
}

TEST_F(UnsupportedPadPage, QuestionNamesThisApplication)
{
    const auto question = UnsupportedPadPanel::QuestionText();
    EXPECT_FALSE(question.contains("ZENTA"));
    EXPECT_TRUE(question.contains("TALO Plexo"));
}

} // namespace
} // namespace plexo::test
