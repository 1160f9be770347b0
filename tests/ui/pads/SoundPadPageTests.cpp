// The pad editor's Sound page: the playback settings and what they show, the file chooser, export, and
// file drags and drops.

#include "PadEditorRig.h"
#include "support/TestAudioFiles.h"

#include <vector>

namespace plexo::test {
namespace {

using Mode = KadraPad::ModeType;
using PM = KadraPad::PressModeType;

// Drives the Sound page through the popover inherited from the rig, with pads, a work folder and
// the import and export job supplied by env. A test prepares a pad, then opens it by setting
// padBeingEdited or through Open, and from then on the page follows that pad's properties. Button
// presses are passed straight to buttonClicked, and the file and folder choosers are replaced by
// lambdas, so no native dialog appears. A press or drop merely starts an import or export; its
// result is checked after env.RunJob().
class SoundPadPage : public PadEditorRig
{
protected:
    SoundPadPanel& Page() { return *popover->soundPage; }
};

TEST_F(SoundPadPage, StyleButtonCycles)
{
    auto& pad = env.SoundPad(0);
    Pads().padBeingEdited.Set(0);
    struct Step
    {
        PM press;
        const char* text;
        float inset;
    };
    // The cycle is Toggle, Hold, 1-Shot, Toggle. The list starts at Hold because the pad opens as
    // Toggle, and its third press must come round to the text and inset checked before the loop.
    const Step steps[] = { { PM::Hold, "Hold", 0.2125f },
                           { PM::OneShot, "1-Shot", 0.275f },
                           { PM::Toggle, "Toggle", 0.2f } };
    EXPECT_EQ(Page().playbackStyleLabel.getText(), "Toggle");
    EXPECT_FLOAT_EQ(Page().playbackStyleButton->edgeIndentFactor, 0.2f);
    for (const auto& s : steps)
    {
        // Nothing runs the message loop between the press and the checks, so the pad, the label
        // and the button's inset must have changed by the time buttonClicked returns.
        Page().buttonClicked(Page().playbackStyleButton.get());
        EXPECT_EQ(pad.pressMode.Get(), s.press);
        EXPECT_EQ(Page().playbackStyleLabel.getText(), s.text);
        EXPECT_FLOAT_EQ(Page().playbackStyleButton->edgeIndentFactor, s.inset);
    }
}

TEST_F(SoundPadPage, SettingsShownByStyleLoopAndReplay)
{
    auto& pad = env.SoundPad(0);
    Pads().padBeingEdited.Set(0);
    struct Row
    {
        PM press;
        bool loop, replay;
        // Enabled state and text are separate columns because they do not move together: a
        // disabled setting can still show its flag.
        bool loopEnabled;
        const char* loopText;
        bool replayEnabled;
        const char* replayText;
    };
    // Three styles times four flag pairs give the twelve rows. Toggle enables both settings. Hold
    // disables replay, yet its text still follows the flag. One-shot disables both and shows fixed
    // texts: with loop true and replay false it still reads "Loop Off" and "Replay".
    const Row rows[] = {
        { PM::Toggle, false, false, true, "Loop Off", true, "Continue" },
        { PM::Toggle, false, true, true, "Loop Off", true, "Replay" },
        { PM::Toggle, true, false, true, "Loop On", true, "Continue" },
        { PM::Toggle, true, true, true, "Loop On", true, "Replay" },
        { PM::Hold, false, false, true, "Loop Off", false, "Continue" },
        { PM::Hold, false, true, true, "Loop Off", false, "Replay" },
        { PM::Hold, true, false, true, "Loop On", false, "Continue" },
        { PM::Hold, true, true, true, "Loop On", false, "Replay" },
        { PM::OneShot, false, false, false, "Loop Off", false, "Replay" },
        { PM::OneShot, false, true, false, "Loop Off", false, "Replay" },
        { PM::OneShot, true, false, false, "Loop Off", false, "Replay" },
        { PM::OneShot, true, true, false, "Loop Off", false, "Replay" },
    };
    for (const auto& r : rows)
    {
        // The pad stays open across the rows, so these writes must reach the page through the
        // pad's properties. The checks wait for the third write, because in between the new style
        // stands beside the flags of the previous row.
        pad.pressMode.Set(r.press);
        pad.loop.Set(r.loop);
        pad.replay.Set(r.replay);
        const auto where = juce::String(int(r.press)) + " loop " + juce::String(int(r.loop)) + " replay "
                           + juce::String(int(r.replay));
        EXPECT_TRUE(Page().playbackStyleButton->isEnabled()) << where;
        EXPECT_EQ(Page().loopButton->isEnabled(), r.loopEnabled) << where;
        EXPECT_EQ(Page().loopLabel.isEnabled(), r.loopEnabled) << where;
        EXPECT_EQ(Page().loopLabel.getText(), r.loopText) << where;
        EXPECT_EQ(Page().replayButton->isEnabled(), r.replayEnabled) << where;
        EXPECT_EQ(Page().replayLabel.isEnabled(), r.replayEnabled) << where;
        EXPECT_EQ(Page().replayLabel.getText(), r.replayText) << where;
    }
    // The loop and replay buttons flip their flags.
    pad.pressMode.Set(PM::Toggle);
    // The flags start opposite to each other, so one press must turn a flag on and the other must
    // turn one off; a handler that just sets true would fail.
    pad.loop.Set(false);
    pad.replay.Set(true);
    Page().buttonClicked(Page().loopButton.get());
    Page().buttonClicked(Page().replayButton.get());
    EXPECT_TRUE(pad.loop.Get());
    EXPECT_FALSE(pad.replay.Get());
}

TEST_F(SoundPadPage, NewPadShowsItsOwnSettings)
{
    // An empty pad that may have been a One-shot pad once: the editor makes it a new Sound pad.
    auto& pad = Pads().GetPad(2);
    // The old style is written before the pad is opened. The label check below expects "Toggle",
    // so opening must have replaced the One-shot left here.
    pad.pressMode.Set(PM::OneShot);
    Pads().padBeingEdited.Set(2);
    // Asserted, since the remaining checks describe a Sound pad and would mean nothing if the
    // editor had not converted this one.
    ASSERT_EQ(pad.mode.Get(), Mode::Sound);
    EXPECT_EQ(Page().playbackStyleLabel.getText(), "Toggle");
    EXPECT_EQ(Page().loopLabel.getText(), "Loop Off");
    EXPECT_EQ(Page().replayLabel.getText(), "Replay");
    // A braced list in a range-for needs one element type, so the buttons and labels are all cast
    // to their common base.
    for (juce::Component* c : { static_cast<juce::Component*>(Page().playbackStyleButton.get()),
                                static_cast<juce::Component*>(Page().loopButton.get()),
                                static_cast<juce::Component*>(Page().replayButton.get()),
                                static_cast<juce::Component*>(&Page().loopLabel),
                                static_cast<juce::Component*>(&Page().replayLabel) })
        EXPECT_TRUE(c->isEnabled()) << c->getName();
}

TEST_F(SoundPadPage, ExportEnabledWithASound)
{
    auto& pad = env.SoundPad(1);
    Pads().padBeingEdited.Set(1);
    EXPECT_FALSE(Page().exportButton.isEnabled());
    // The pad is already open, so Export has to react to the path changing, and clearing the path
    // must disable it again.
    pad.soundPath.Set(env.PadFile(2, "Sound", "Horn.wav"));
    EXPECT_TRUE(Page().exportButton.isEnabled());
    pad.soundPath.Set({});
    EXPECT_FALSE(Page().exportButton.isEnabled());
    // Another pad with a sound enables it as it opens.
    SoundPadWithFile(3, "Three");
    // Here the path was in place before the pad opened, so the button must be updated by the
    // switch of pads and not by a change of path.
    Pads().padBeingEdited.Set(3);
    EXPECT_TRUE(Page().exportButton.isEnabled());
}

TEST_F(SoundPadPage, Layout)
{
    using R = juce::Rectangle<int>;
    // The three buttons are 60 wide at a pitch of 64, leaving gaps of 4. Together they span 188,
    // from 120 to 308, which centres them in the 429 pixels that loopLabel covers.
    EXPECT_EQ(Page().playbackStyleButton->getBounds(), R(120, 130, 60, 60));
    EXPECT_EQ(Page().loopButton->getBounds(), R(184, 130, 60, 60));
    EXPECT_EQ(Page().replayButton->getBounds(), R(248, 130, 60, 60));
    // The drop area runs from 52 to 377. Choose File takes its left 95 pixels and Export its right
    // 95 (282 + 95 = 377), so both lie on top of it and 135 pixels between them stay free for its
    // text.
    EXPECT_EQ(Page().dropArea.getBounds(), R(52, 31, 325, 75));
    EXPECT_EQ(Page().chooseFileButton.getBounds(), R(52, 31, 95, 75));
    EXPECT_EQ(Page().exportButton.getBounds(), R(282, 31, 95, 75));
    EXPECT_EQ(Page().loopLabel.getBounds(), R(0, 180, 429, 20));
    EXPECT_EQ(Page().dropArea.getButtonText(), "Drag & Drop");
    EXPECT_EQ(Page().chooseFileButton.getButtonText(), "Choose File");
    EXPECT_EQ(Page().exportButton.getButtonText(), "Export");
}

// Uses the same rig as SoundPadPage, in a separate suite for choosing, exporting and dropping
// files.
class SoundPadPageFiles : public PadEditorRig
{
protected:
    SoundPadPanel& Page() { return *popover->soundPage; }
};

TEST_F(SoundPadPageFiles, ChosenFileClosesThenImports)
{
    EXPECT_EQ(popover->soundFilePatterns, "*.wav;*.bwf;*.mp3");
    auto& pad = env.SoundPad(4);
    Pads().padBeingEdited.Set(4);
    const auto chosen = WriteWav(env.folder["Horn.wav"], 48000, 4800, 1);

    juce::String patternsAsked;
    // A default juce::File stands for a cancelled dialog. The lambda also keeps the patterns it
    // was given, to show that the page passes on the popover's own list.
    popover->chooseSoundFile = [&](const juce::String& patterns) {
        patternsAsked = patterns;
        return juce::File();
    };
    Page().buttonClicked(&Page().chooseFileButton);
    EXPECT_EQ(patternsAsked, "*.wav;*.bwf;*.mp3");
    EXPECT_TRUE(env.events.empty()); // cancelled: nothing happens

    // Three different signals write into one list, which makes their relative order testable. The
    // list is declared before the scoped connections, so it outlives the slots that refer to it.
    std::vector<juce::String> order;
    sigslot::scoped_connection a = popover->closeRequested.connect([&] { order.push_back("close"); });
    sigslot::scoped_connection b = env.assigner.padIndex.Changed.connect(
        [&](const std::int32_t& i) { order.push_back("pad " + juce::String(i)); });
    sigslot::scoped_connection c =
        env.assigner.Started.connect([&](SoundPadAssigner::State) { order.push_back("started"); });
    popover->chooseSoundFile = [&](const juce::String&) { return chosen; };
    Page().buttonClicked(&Page().chooseFileButton);
    // Checked before the job runs: the close request, the choice of pad and the start all happen
    // within the press, and the close comes first.
    EXPECT_EQ(order, (std::vector<juce::String> { "close", "pad 4", "started" }));
    env.RunJob();
    // Folders count from 1 and pads from 0, so pad 4 has folder 5. The pad must point at the copy
    // there and not at the file that was chosen.
    EXPECT_EQ(juce::File(pad.soundPath.Get()), env.PadFolder(5).getChildFile("Horn.wav"));
}

TEST_F(SoundPadPageFiles, ExportTwiceGivesTheSecondCopyANumber)
{
    SoundPadWithFile(0, "Applause", "Applause.mp3");
    Pads().padBeingEdited.Set(0);
    auto out = env.folder["Exports"];
    out.createDirectory();
    Page().chooseExportFolder = [&] { return out; };
    // The job runs inside the loop so that the first copy is on disk when the second export
    // starts; that is what makes the second name "Applause (2).mp3".
    for (int i = 0; i < 2; ++i)
    {
        Page().buttonClicked(&Page().exportButton);
        env.RunJob();
    }
    EXPECT_TRUE(out.getChildFile("Applause.mp3").existsAsFile());
    EXPECT_TRUE(out.getChildFile("Applause (2).mp3").existsAsFile());
    // Exactly two files shows that the second export neither overwrote the first nor left
    // something extra behind.
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFiles), 2);

    // A cancelled chooser starts nothing.
    env.events.clear();
    Page().chooseExportFolder = [] { return juce::File(); };
    Page().buttonClicked(&Page().exportButton);
    EXPECT_TRUE(env.events.empty());
}

TEST_F(SoundPadPageFiles, DragShowsTheFileName)
{
    OpenWindow();
    env.SoundPad(0);
    auto* box = Open(0);
    ASSERT_NE(box, nullptr);
    const auto wav = WriteWav(env.folder["Crowd Cheer.wav"], 48000, 4800, 1);
    const auto other = WriteWav(env.folder["Other.wav"], 48000, 4800, 1);
    // The extension says WAV but the content is plain text, so refusing this file shows that the
    // page looks past the name.
    const auto text = env.folder["notes.wav"];
    text.replaceWithText("not audio at all");

    // A drag is accepted with exactly one readable sound: two files are refused even though the
    // first is accepted by itself, and so is an empty list.
    EXPECT_TRUE(Page().isInterestedInFileDrag({ wav.getFullPathName() }));
    EXPECT_FALSE(Page().isInterestedInFileDrag({ wav.getFullPathName(), other.getFullPathName() }));
    EXPECT_FALSE(Page().isInterestedInFileDrag({ text.getFullPathName() }));
    EXPECT_FALSE(Page().isInterestedInFileDrag({}));

    // The point (200, 60) is inside the drop area, in the free stretch between the two buttons.
    // While the drag lasts the buttons give way to the file's name, shown without its extension.
    Page().fileDragEnter({ wav.getFullPathName() }, 200, 60);
    EXPECT_FALSE(Page().chooseFileButton.isVisible());
    EXPECT_FALSE(Page().exportButton.isVisible());
    EXPECT_EQ(Page().dropArea.getButtonText(), "Crowd Cheer");
    SaveScreenshot(*box, "pad_editor_sound_drag");
    Page().fileDragExit({ wav.getFullPathName() });
    EXPECT_TRUE(Page().chooseFileButton.isVisible());
    EXPECT_TRUE(Page().exportButton.isVisible());
    EXPECT_EQ(Page().dropArea.getButtonText(), "Drag & Drop");
}

TEST_F(SoundPadPageFiles, DropAsksBeforeReplacing)
{
    OpenWindow();
    auto& pad = SoundPadWithFile(0, "Applause", "Applause.mp3");
    const auto old = pad.soundPath.Get();
    // A SafePointer turns null when its component is deleted, so the box can still be tested after
    // the drop may have closed it.
    juce::Component::SafePointer<juce::CallOutBox> box = Open(0);
    ASSERT_NE(box, nullptr);
    const auto wav = WriteWav(env.folder["Crowd.wav"], 48000, 4800, 1);

    Page().fileDragEnter({ wav.getFullPathName() }, 200, 60);
    Page().filesDropped({ wav.getFullPathName() }, 200, 60);
    // No fileDragExit is sent after a drop, so filesDropped has to restore the normal look itself,
    // before the question is answered.
    EXPECT_EQ(Page().dropArea.getButtonText(), "Drag & Drop");
    auto* alert = TopAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Replace Applause.mp3");
    Answer(alert, "Cancel");
    // Gives an asynchronous close time to happen, so that finding the box still open afterwards
    // means something.
    RunMessageLoopFor(20);
    EXPECT_NE(box, nullptr);
    EXPECT_EQ(pad.soundPath.Get(), old);
    EXPECT_TRUE(env.events.empty());

    // Replace: the editor closes and the file is imported for the pad dropped on.
    Page().filesDropped({ wav.getFullPathName() }, 200, 60);
    Answer(TopAlert(), "Replace");
    env.RunJob();
    EXPECT_TRUE(BoxGone(box));
    EXPECT_EQ(juce::File(pad.soundPath.Get()), env.PadFolder(1).getChildFile("Crowd.wav"));
}

TEST_F(SoundPadPageFiles, DropOnEmptySoundPadAssignsAtOnce)
{
    OpenWindow();
    auto& pad = env.SoundPad(5);
    juce::Component::SafePointer<juce::CallOutBox> box = Open(5);
    ASSERT_NE(box, nullptr);
    const auto wav = WriteWav(env.folder["Boo.wav"], 48000, 4800, 1);
    Page().filesDropped({ wav.getFullPathName() }, 200, 60);
    EXPECT_EQ(TopAlert(), nullptr);
    // The box goes before the job has run: the editor closes on the drop and does not wait for the
    // import.
    EXPECT_TRUE(BoxGone(box));
    env.RunJob();
    EXPECT_EQ(juce::File(pad.soundPath.Get()), env.PadFolder(6).getChildFile("Boo.wav"));
}

// Adds nothing to its base; it gives the MP3 search cases a suite name of their own.
class Mp3SearchBounded : public SoundPadPageFiles
{
};

// A sound chosen in the file dialog whose MP3 frames lie past the first-frame search's bound (zeros before
// them, as in a pre-allocated file) is refused with the reason, and the pad keeps its sound; the same
// frames with nothing before them are imported.
TEST_F(Mp3SearchBounded, ChosenFileWithFramesPastTheBoundIsRefused)
{
    auto* mp3 = env.formats.findFormatForFileExtension(".mp3");
    ASSERT_NE(mp3, nullptr);
    struct Case
    {
        const char* name;
        juce::int64 zeros;
        bool imports;
    };
    // 1 << 20 puts 1,048,576 zeros before the frames. The second case writes the same frames with
    // no zeros, so the refusal of the first must come from the prefix and not from the encoding.
    const Case cases[] = { { "Late.mp3", 1 << 20, false }, { "Horn.mp3", 0, true } };
    auto& pad = env.SoundPad(4);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto chosen = env.folder[c.name];
        ASSERT_TRUE(WriteTestMp3(*mp3, chosen, 48000.0, 2, 4800,
                                 [](int ch, juce::int64 i) { return 0.3f * std::sin(0.05f * float(i) + float(ch)); }));
        ASSERT_TRUE(PrefixFile(chosen, {}, c.zeros));
        // Read again in each pass, since the pad has to keep whatever it held just before this
        // file was chosen.
        const auto before = pad.soundPath.Get();
        std::vector<std::pair<SoundPadAssigner::ErrorType, juce::String>> failures;
        sigslot::scoped_connection failing = env.assigner.ImportFailed.connect(
            [&](SoundPadAssigner::ErrorType why, const juce::String& name) { failures.emplace_back(why, name); });

        // Choosing a file asks the popover to close, so each pass opens the pad again before
        // pressing the button.
        Pads().padBeingEdited.Set(4);
        popover->chooseSoundFile = [&](const juce::String&) { return chosen; };
        Page().buttonClicked(&Page().chooseFileButton);
        env.RunJob();
        if (c.imports)
        {
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(juce::File(pad.soundPath.Get()), env.PadFolder(5).getChildFile(c.name));
        }
        else
        {
            // Asserted because the next lines index the first entry; one refusal must also be
            // reported just once.
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].first, SoundPadAssigner::NotPlayable);
            EXPECT_EQ(failures[0].second, c.name);
            EXPECT_EQ(pad.soundPath.Get(), before);
        }
    }
}

} // namespace
} // namespace plexo::test
