// The export panel: option rows and presets, the export items it builds (numbering, track folders, names
// that cannot leave the chosen folder), the busy exporter, colours, renaming and delete requests.

#include "RecordingsRig.h"
#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/streams/StreamTestSupport.h"
#include "support/Fixtures.h"
#include "support/Screenshot.h"
#include "support/TestAudioFiles.h"
#include "ui/recordings/ExportPanel.h"

namespace {

using plexo::test::RecordingsRig;
using plexo::test::SaveScreenshot;
using plexo::test::Fixture;
using plexo::test::RunMessageLoopFor;
using plexo::test::RunMessageLoopUntil;

// Drives an ExportPanel against a working AudioExporter and a library of recordings in a temporary
// folder, with the clock and the folder chooser replaced. Tests that need the panel first put
// recordings on disk, then call OpenPanel, select a recording and pick options by combo id. The
// answer to the chooser reaches the panel either through a kept callback or by calling
// OnFolderChosen directly; from there the exporter works on the rig's thread and reports its end
// while the message loop runs. The tests of file and folder names skip the panel and call the
// static BuildExportItems.
class ExportPanelRig : public RecordingsRig
{
protected:
    // The panel goes before the state is forced back, so it never sees that change. The store
    // matters for a test that sets Writing by hand and stops halfway: the exporter is then
    // destroyed as idle.
    ~ExportPanelRig() override
    {
        panel.reset();
        exporter.state.store(AudioExporter::Idle);
    }

    void OpenPanel()
    {
        Open();
        panel = std::make_unique<ExportPanel>(exporter, *library, player, deleteRequest);
        // A fixed clock keeps date texts the same on whatever day the tests run.
        panel->now = [] { return now; };
        panel->setSize(700, 174);
        // Counts the launch and drops the callback, so no answer ever comes. A test that needs one
        // replaces this function or calls OnFolderChosen itself.
        panel->chooseFolder = [this](std::function<void(const juce::File&)>) { ++chooserLaunches; };
        panel->active.Set(true);
        RunMessageLoopFor(20); // the defaults' change notices
    }

    // Selects by item id, not by position; in some rows the id is the value itself, as 128 or
    // 48000. The synchronous notification runs the panel's handlers before this returns, so the
    // settings can be read on the next line.
    void Pick(ExportPanel::Row row, int id)
    {
        panel->combos[row].setSelectedId(id, juce::sendNotificationSync);
    }

    AudioExporter exporter { thread, formats };
    sigslot::signal_st<> deleteRequest;
    // Declared after the exporter and the signal it is given, so that they outlive it.
    std::unique_ptr<ExportPanel> panel;
    int chooserLaunches = 0;
};

// --- options

struct OptionCase
{
    // Id in the platform row: 1 is custom, 2 to 8 are presets.
    int platform;
    // Id in the format row, 1 for WAV and 2 for MP3, picked before the platform so that a preset
    // has something to override.
    int format;
    AudioExporter::ExportSettings expected;
};

class ExportOptions : public ExportPanelRig, public ::testing::WithParamInterface<OptionCase>
{
};

// Sets the rows by hand in custom mode first and picks the platform last, so the settings read
// afterwards show which rows the preset replaced and which it left alone.
TEST_P(ExportOptions, PresetsAndCustom)
{
    const auto& c = GetParam();
    Make("a", "Show", 7, now - day);
    OpenPanel();
    library->selected.Set(0); // without a selection the whole panel is disabled
    Pick(ExportPanel::platformRow, 1);
    // No preset in the table uses 128 for MP3, so an expected 128 after a preset means that the
    // row was left untouched.
    Pick(ExportPanel::qualityRow, 128);
    Pick(ExportPanel::formatRow, c.format);
    Pick(ExportPanel::platformRow, c.platform);
    EXPECT_EQ(panel->GetSettings(), c.expected);
    const bool custom = c.platform == 1;
    for (auto row : { ExportPanel::formatRow, ExportPanel::frequencyRow, ExportPanel::loudnessRow })
        EXPECT_EQ(panel->combos[row].isEnabled(), custom) << row;
    // Quality applies to MP3 only, so this row needs both custom and format 2: it is disabled for
    // case 1/1 and enabled for case 1/2.
    EXPECT_EQ(panel->combos[ExportPanel::qualityRow].isEnabled(), custom && c.format == 2);
    if (c.platform == 2)
        SaveScreenshot(*panel, "export_panel_preset");
    if (custom && c.format == 2)
        SaveScreenshot(*panel, "export_panel_custom_mp3");
}

// Fills the settings by position. The fourth value is 24 throughout, so a preset that changed that
// field would fail the comparison too.
AudioExporter::ExportSettings S(const char* ext, double rate, int kbps, int lufs)
{
    return { ext, rate, kbps, 24, lufs };
}

// The custom cases expect 48000 and loudness 0 without the test picking either, so they also pin
// the panel's defaults. In case 3/1, WAV is picked at 128 and the preset turns it into .mp3,
// 44100, 256 and -16; in case 2/2, MP3 is picked and becomes .wav while 128 stays.
INSTANTIATE_TEST_SUITE_P(Platforms, ExportOptions,
                         ::testing::Values(OptionCase { 1, 1, S(".wav", 48000, 128, 0) },
                                           OptionCase { 1, 2, S(".mp3", 48000, 128, 0) },
                                           OptionCase { 2, 2, S(".wav", 48000, 128, -14) }, // QUALITY kept
                                           OptionCase { 3, 1, S(".mp3", 44100, 256, -16) },
                                           OptionCase { 4, 1, S(".mp3", 48000, 256, -14) },
                                           OptionCase { 5, 2, S(".wav", 48000, 128, -14) },
                                           OptionCase { 6, 1, S(".mp3", 44100, 192, -16) },
                                           OptionCase { 7, 2, S(".mp3", 44100, 192, -16) },
                                           OptionCase { 8, 1, S(".mp3", 44100, 192, -16) }),
                         [](const auto& info) {
                             // Test names must be unique and hold no punctuation. The platform
                             // alone would not do, as platform 1 appears with both formats.
                             return "Platform" + std::to_string(info.param.platform) + "Format" + std::to_string(info.param.format);
                         });

using ExportOptionsSent = ExportPanelRig;

// Loudness ids are not the values: id 1 gives 0, while id 4 (-14) and id 15 (-25) both fit -(id +
// 10). The preset must move the combo itself, not just the settings derived from it.
TEST_F(ExportOptionsSent, LoudnessEndsAndThePresetSent)
{
    OpenPanel();
    Pick(ExportPanel::loudnessRow, 15);
    EXPECT_EQ(panel->GetSettings().lufs, -25);
    Pick(ExportPanel::loudnessRow, 1);
    EXPECT_EQ(panel->GetSettings().lufs, 0);
    Pick(ExportPanel::platformRow, 2);
    EXPECT_EQ(panel->combos[ExportPanel::loudnessRow].getSelectedId(), 4);

    Pick(ExportPanel::platformRow, 3);
    const auto out = folder.getChildFile("out");
    ASSERT_TRUE(out.createDirectory());
    // No recording was made here, yet the chosen options must still reach the exporter.
    panel->OnFolderChosen(out);
    EXPECT_EQ(exporter.settings.Get(), S(".mp3", 44100, 256, -16));
}

// The user's path: a recording picked in the list while the player plays it, the export button, the folder
// answered; the player stops and the exporter writes the recording there under the panel's name and options.
TEST_F(ExportOptionsSent, ExportSelectedRecording)
{
    // Registering the basic formats a second time would add each of them twice.
    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();
    Make("a", "Show", 7, now - day);
    const auto source = folder.getChildFile("a/Stereo Mix.wav");
    // Half a second of stereo, 24000 frames at 48000 Hz, because the exporter has to read real
    // audio. The channels have opposite signs.
    ASSERT_TRUE(plexo::test::WriteTestWav(source, 48000.0, 2, 24000, [](int ch, juce::int64 i) {
        return (ch == 0 ? 0.25f : -0.25f) * float(i % 100) / 100.0f;
    }));
    OpenPanel();
    ASSERT_EQ(list->GetNumItems(), 1);
    // The click lands on the first row; it must both select the recording and load its file into
    // the player, which setting the selection alone would not show.
    Click({ 40, 30 });
    ASSERT_EQ(library->selected.Get(), 0);
    ASSERT_EQ(player.path.Get(), source.getFullPathName());
    player.Play();
    ASSERT_TRUE(player.IsPlayRequested());

    Pick(ExportPanel::platformRow, 1); // custom
    Pick(ExportPanel::formatRow, 1);   // WAV
    Pick(ExportPanel::frequencyRow, 48000);
    std::function<void(const juce::File&)> answer;
    // Keeps the callback instead of answering at once, so the answer comes later, as it does from
    // a real dialog.
    panel->chooseFolder = [&](std::function<void(const juce::File&)> callback) { answer = std::move(callback); };
    std::vector<AudioExporter::State> finished;
    // Declared after the vector it fills, so it disconnects before that vector is destroyed.
    sigslot::scoped_connection finishing = exporter.finished.connect([&](AudioExporter::State s) { finished.push_back(s); });

    // triggerClick only posts the click; nothing happens until the message loop runs.
    panel->exportButton.triggerClick();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return answer != nullptr; }));
    const auto out = folder.getChildFile("out");
    ASSERT_TRUE(out.createDirectory());
    answer(out);

    // Read straight after the answer with no message loop in between, so the stop request must
    // have been made inside the callback.
    EXPECT_FALSE(player.IsPlayRequested()) << "the player stops before the export starts";
    EXPECT_EQ(exporter.settings.Get(), panel->GetSettings());
    EXPECT_EQ(exporter.settings.Get().extension, ".wav");
    ASSERT_EQ(exporter.jobs.size(), 1u);
    EXPECT_EQ(exporter.jobs[0]->target, out.getChildFile("Show.wav"));
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<AudioExporter::State> { AudioExporter::Done });
    // Dropping the play request is immediate, but isPlaying clears later, hence the wait.
    EXPECT_TRUE(RunMessageLoopUntil([&] { return !player.isPlaying.Get(); }));

    std::unique_ptr<juce::AudioFormatReader> written(formats.createReaderFor(out.getChildFile("Show.wav")));
    ASSERT_NE(written, nullptr);
    // Source and export share the 48000 Hz rate, so the length must match to the frame.
    EXPECT_EQ(written->lengthInSamples, 24000);
    EXPECT_EQ(written->numChannels, 2u);
    EXPECT_EQ(written->sampleRate, 48000.0);
}

// --- export items

class ExportJobs : public ExportPanelRig
{
protected:
    /** A recording folder with the given WAV files (empty: only their names matter here). */
    PodcastsContent::Item Recording(const juce::String& name, bool multi, const juce::StringArray& wavs)
    {
        // The suffix keeps a stereo and a multi-track recording of the same name in separate
        // folders; otherwise the track files of one would turn up in the other.
        const auto dir = folder.getChildFile("rec-" + name + (multi ? "-multi" : ""));
        dir.createDirectory();
        for (const auto& w : wavs)
            dir.getChildFile(w).create();
        dir.getChildFile("Meta.xml").create();
        PodcastsContent::Item item;
        // With an empty name, this uid gives the display name "Recording 7".
        item.uid = 7;
        item.name = name;
        item.multichannel = multi;
        item.folder = dir.getFullPathName();
        item.path = dir.getChildFile("Stereo Mix.wav").getFullPathName();
        return item;
    }

    /** One line per item: source file name, destination relative to the chosen folder, normalised or not. */
    static juce::String Describe(const std::vector<AudioExporter::ExportItem>& items, const juce::File& out)
    {
        juce::String text;
        // Reads the first source only, so each item must have at least one. Relative destinations
        // keep the text independent of where the temporary folder lies.
        for (const auto& e : items)
            text << juce::File(e.sources[0]).getFileName() << " -> "
                 << juce::File(e.destination).getRelativePathFrom(out) << (e.normalise ? " normalised" : "") << "\n";
        return text;
    }

    juce::File Out()
    {
        const auto out = folder.getChildFile("out");
        out.createDirectory();
        return out;
    }
};

// The names Show.wav, Show1.wav and the folder Show are taken beforehand, so each build has to
// number its way past them. The stereo builds come first, because the multi-track build adds a
// folder to the destination.
TEST_F(ExportJobs, NumberingAndTrackFolders)
{
    const auto out = Out();
    out.getChildFile("Show.wav").create();
    out.getChildFile("Show1.wav").create();
    out.getChildFile("Show").createDirectory();

    const auto stereo = Recording("Show", false, { "Stereo Mix.wav" });
    EXPECT_EQ(Describe(ExportPanel::BuildExportItems(stereo, out, "Show"), out),
              Fixture("export/stereo-show.txt").loadFileAsString());
    EXPECT_EQ(Describe(ExportPanel::BuildExportItems(stereo, out, "Show1"), out),
              Fixture("export/stereo-show1.txt").loadFileAsString());

    const auto multi = Recording("Show", true, { "Stereo Mix.wav", "Track 1.wav", "Track 2.wav", "Track 3.wav" });
    EXPECT_EQ(Describe(ExportPanel::BuildExportItems(multi, out, "Show"), out),
              Fixture("export/multi-show.txt").loadFileAsString());
    // Building the items already creates the track folder, before any export runs. Only the file
    // Show1.wav stands in the way of Show1, yet the folder becomes Show2, so files count as taken
    // names too.
    EXPECT_TRUE(out.getChildFile("Show2").isDirectory());
}

TEST_F(ExportJobs, NamesStayInTheChosenFolder)
{
    const auto out = Out();
    const auto stereo = Recording("s", false, { "Stereo Mix.wav" });
    const auto multi = Recording("m", true, { "Stereo Mix.wav", "Track 1.wav" });
    // In turn: climbing out, an absolute path, a nested path, the parent itself, a dot hidden
    // behind a space, and no name at all.
    for (const char* name : { "../x", "/etc/y", "a/b", "..", " .hidden", "" })
    {
        for (const auto& e : ExportPanel::BuildExportItems(stereo, out, name))
        {
            EXPECT_EQ(juce::File(e.destination).getParentDirectory(), out) << name;
            EXPECT_FALSE(juce::File(e.destination).getFileName().startsWithChar('.')) << name;
        }
        for (const auto& e : ExportPanel::BuildExportItems(multi, out, name))
            EXPECT_EQ(juce::File(e.destination).getParentDirectory().getParentDirectory(), out) << name;
    }
    EXPECT_TRUE(out.getChildFile("Recording 7").isDirectory()) << "an empty name gives the display name";
    // "../x" taken literally from the chosen folder would land here: x.wav for the stereo
    // recording, a folder x for the multi-track one.
    EXPECT_FALSE(folder.getChildFile("x.wav").exists());
    EXPECT_FALSE(folder.getChildFile("x").exists());
}

// Busy has to be checked twice, at the click and again when the folder is answered, since the
// state can change while the chooser is open. The state is set by hand, so no export really runs.
TEST_F(ExportJobs, NothingQueuedWhileAnExportRuns)
{
    Make("a", "Show", 7, now - day);
    OpenPanel();
    // Without a selection the panel is disabled, and the click would fail for that reason instead
    // of the busy state.
    library->selected.Set(0);
    const auto out = Out();
    int starts = 0;
    sigslot::scoped_connection counting = exporter.started.connect([&](AudioExporter::State) { ++starts; });
    const auto before = exporter.settings.Get();
    exporter.state.store(AudioExporter::Writing);
    panel->exportButton.triggerClick();
    RunMessageLoopFor(20);
    EXPECT_EQ(chooserLaunches, 0);
    // Changes the panel's options, so that handing them to the exporter while busy would show
    // against the copy in before.
    Pick(ExportPanel::platformRow, 3);
    panel->OnFolderChosen(out); // an answer arriving while busy
    EXPECT_EQ(exporter.settings.Get(), before);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    // The same click now opens the chooser once, which shows that the earlier zero came from the
    // busy state and not from a dead button.
    exporter.state.store(AudioExporter::Idle);
    panel->exportButton.triggerClick();
    RunMessageLoopFor(20);
    EXPECT_EQ(chooserLaunches, 1);
}

// A multi-track export makes its track folder; cancelled, it removes that folder again (the exporter has
// removed its own files by then) and leaves the chosen folder as it was. A folder with anything in it stays.
TEST_F(ExportJobs, CancelledExportLeavesNothing)
{
    Make("a", "Show", 7, now - day, true);
    for (const char* track : { "Stereo Mix.wav", "Track 1.wav" })
        plexo::test::WriteWav(folder.getChildFile("a").getChildFile(track), 48000, 48000 * 20, 2);
    OpenPanel();
    library->selected.Set(0);
    const auto out = Out();
    int ends = 0;
    sigslot::scoped_connection ending = exporter.finished.connect([&](AudioExporter::State) { ++ends; });

    // The exporter's thread is held while the export starts, so that it cannot finish before it is cancelled.
    thread.stopThread(2000);
    // With the thread stopped this only queues the work: the state leaves Idle and the track
    // folder appears, but no audio is written.
    panel->OnFolderChosen(out);
    ASSERT_NE(exporter.state.load(), AudioExporter::Idle);
    EXPECT_TRUE(out.getChildFile("Show").isDirectory());
    // Set after the export has started and before the thread runs, so the thread finds the flag
    // already raised.
    exporter.cancel.store(true);
    thread.startThread();
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return ends == 1; }));
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0)
        << out.findChildFiles(juce::File::findFilesAndDirectories, true).getFirst().getFullPathName();

    // A folder that holds something when the export ends stays, with what it holds.
    thread.stopThread(2000);
    // The first folder was removed, so the name is free again and the new one is Show, not a
    // numbered name.
    panel->OnFolderChosen(out);
    const auto made = out.getChildFile("Show");
    ASSERT_TRUE(made.isDirectory());
    // A file the exporter did not write, so removing the track folder must depend on it being
    // empty.
    ASSERT_TRUE(made.getChildFile("notes.txt").create().wasOk());
    exporter.cancel.store(true);
    thread.startThread();
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return ends == 2; }));
    EXPECT_TRUE(made.getChildFile("notes.txt").existsAsFile());
}

// --- colour, rename, delete

class ExportColour : public ExportPanelRig
{
};

TEST_F(ExportColour, PickingWritesOnlyARealChange)
{
    // 0xFF00D1FF does not fit a signed 32-bit value, hence the cast; it is stored as a negative
    // number. It matches palette entry 7, while the colour of "b" matches none and gives -1.
    Make("a", "Show", 7, now - day, false, static_cast<int32_t>(0xFF00D1FFu));
    Make("b", "Other", 8, now - 2 * day, false, 0x12345678);
    OpenPanel();
    library->selected.Set(0);
    EXPECT_EQ(panel->colourIndex.Get(), 7);
    const auto metaA = Meta("a"), metaB = Meta("b");

    library->selected.Set(1); // outside the palette
    EXPECT_EQ(panel->colourIndex.Get(), -1);
    // Both selection changes move colourIndex, from 7 to -1 and back. Treating either as a pick
    // would rewrite a Meta.xml, which the comparison with the earlier contents would reveal.
    library->selected.Set(0);
    EXPECT_EQ(Meta("a"), metaA) << "a selection change writes nothing";
    EXPECT_EQ(Meta("b"), metaB);

    panel->colourIndex.Set(0);
    // Loaded afresh from disk, so it checks what was saved and that the other fields survived the
    // rewrite.
    PodcastsContent::Item stored;
    ASSERT_TRUE(stored.Load(folder.getChildFile("a/Meta.xml")));
    // Entry 0 is opaque red, 0xFFFF0000; as a signed 32-bit value that is 4294901760 - 4294967296
    // = -65536.
    EXPECT_EQ(stored.colour, -65536);
    EXPECT_EQ(stored.name, "Show");
    EXPECT_EQ(stored.uid, 7);
    EXPECT_EQ(stored.creation, now - day);
    EXPECT_EQ(list->GetItem(0)->colour.Get().getARGB(), 0xFFFF0000u);
}

TEST_F(ExportColour, ClearedNameAndDeleteRequests)
{
    Make("a", "Show", 7, now - day);
    OpenPanel();
    library->selected.Set(0);
    // The bytes C2 A0 are a no-break space in UTF-8.
    EXPECT_EQ(panel->dateLabel.getText(), juce::String(juce::CharPointer_UTF8("10/03/24\xc2\xa0y")));
    panel->nameLabel.showEditor();
    auto* editor = panel->nameLabel.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText({}, false);
    // Passing false keeps the editor's content, so the empty text is committed rather than
    // discarded.
    panel->nameLabel.hideEditor(false);
    EXPECT_EQ(library->items[0].name, "Recording 7");
    EXPECT_EQ(panel->nameLabel.getText(), "Recording 7");
    EXPECT_EQ(list->GetItem(0)->nameLabel.getText(), "Recording 7");

    int requests = 0;
    sigslot::scoped_connection counting = deleteRequest.connect([&] { ++requests; });
    // A plain Delete is consumed and sends a request at once; with the command modifier it is not
    // consumed. The button adds the second request, giving the total of 2.
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_FALSE(panel->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FALSE(panel->keyPressed(juce::KeyPress('a')));
    panel->deleteButton.triggerClick();
    RunMessageLoopFor(20);
    EXPECT_EQ(requests, 2);
}

} // namespace

namespace {

// --- MP3 recordings

class Mp3RecordingExports : public ExportPanelRig
{
protected:
    Mp3RecordingExports()
    {
        formats.registerBasicFormats();
        // The format manager takes ownership of the encoder; mp3 is only a borrowed pointer, valid
        // as long as formats lives.
        formats.registerFormat(mp3 = new talo::LAMEEncoderAudioFormat(), false);
    }

    /** A multi-track recording made with MP3 compression: its stereo mix and one microphone, as MP3. */
    void MakeMp3Recording(const juce::String& folderName, const juce::String& name)
    {
        const auto dir = folder.getChildFile(folderName);
        ASSERT_TRUE(dir.createDirectory());
        for (const char* track : { "Stereo Mix.mp3", "Mic 1.mp3" })
            ASSERT_TRUE(plexo::test::WriteTestMp3(*mp3, dir.getChildFile(track), 48000.0, 2, frames,
                                                  [](int ch, juce::int64 i) {
                                                      // A sine of 0.05 radians per frame, about 382 Hz at
                                                      // 48000 Hz, with the second channel one radian
                                                      // ahead.
                                                      return 0.3f * std::sin(0.05f * float(i) + float(ch));
                                                  }));
        PodcastsContent::Item item;
        item.uid = 8;
        item.name = name;
        // Only the mix is named in the metadata, so an export has to find the microphone track by
        // looking in the folder.
        item.path = dir.getChildFile("Stereo Mix.mp3").getFullPathName();
        item.creation = now - day;
        item.duration = 0.5f;
        item.multichannel = true;
        ASSERT_TRUE(item.Save(dir.getChildFile("Meta.xml").getFullPathName()));
    }

    /** Selects the first recording in the list, presses EXPORT and answers the folder; waits for the end. */
    AudioExporter::State ExportFirstInto(const juce::File& out)
    {
        Click({ 40, 30 });
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_EQ(library->selected.Get(), 0);
        std::function<void(const juce::File&)> answer;
        panel->chooseFolder = [&](std::function<void(const juce::File&)> callback) { answer = std::move(callback); };
        std::vector<AudioExporter::State> finished;
        sigslot::scoped_connection finishing = exporter.finished.connect([&](AudioExporter::State s) { finished.push_back(s); });
        panel->exportButton.triggerClick();
        EXPECT_TRUE(RunMessageLoopUntil([&] { return answer != nullptr; }));
        // Idle stands for "no answer" here: callers expect Done or Failed, so a timeout fails
        // their comparison too.
        if (answer == nullptr)
            return AudioExporter::Idle;
        answer(out);
        EXPECT_TRUE(RunMessageLoopUntil([&] { return !finished.empty(); }));
        return finished.empty() ? AudioExporter::Idle : finished[0];
    }

    static constexpr int frames = 24000;
    juce::AudioFormat* mp3 = nullptr;
};

// A recording made with MP3 compression is exported through the panel, on screen: every track of it, each
// as long as its source. One whose files are gone ends Failed, saying which file is missing.
TEST_F(Mp3RecordingExports, EveryTrackOrTheReason)
{
    MakeMp3Recording("a", "Show");
    OpenPanel();
    panel->setTopLeftPosition(0, 0);
    panel->addToDesktop(0);
    panel->setVisible(true);
    ASSERT_EQ(list->GetNumItems(), 1);
    Pick(ExportPanel::platformRow, 1); // custom
    Pick(ExportPanel::formatRow, 1);   // WAV
    Pick(ExportPanel::frequencyRow, 48000);
    library->selected.Set(0);
    RunMessageLoopFor(20);
    SaveScreenshot(*panel, "export_panel_mp3_recording");
    EXPECT_EQ(panel->kindLabel.getText(), "Multi-channel");

    const auto out = folder.getChildFile("out");
    ASSERT_TRUE(out.createDirectory());
    ASSERT_EQ(ExportFirstInto(out), AudioExporter::Done) << exporter.failureReason;
    juce::StringArray written;
    for (const auto& f : out.getChildFile("Show").findChildFiles(juce::File::findFiles, false, "*"))
    {
        written.add(f.getFileName());
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(f));
        ASSERT_NE(reader, nullptr) << f.getFileName();
        // 24000 is no whole number of 1152-sample MP3 frames (20 hold 23040, 21 hold 24192), so an
        // exact match shows that the codec's padding does not reach the export.
        EXPECT_EQ(reader->lengthInSamples, frames) << f.getFileName();
        EXPECT_EQ(reader->sampleRate, 48000.0);
    }
    // The order in which a folder lists its files is not fixed.
    written.sort(false);
    EXPECT_EQ(written.joinIntoString(", "), "Mic 1.wav, Stereo Mix.wav");

    // The same recording with its stereo mix damaged and its track gone: the export says why it cannot.
    ASSERT_TRUE(folder.getChildFile("a").getChildFile("Mic 1.mp3").deleteFile());
    ASSERT_TRUE(folder.getChildFile("a").getChildFile("Stereo Mix.mp3").replaceWithText("not a sound"));
    Rescan();
    ASSERT_EQ(list->GetNumItems(), 1);
    const auto again = folder.getChildFile("again");
    ASSERT_TRUE(again.createDirectory());
    EXPECT_EQ(ExportFirstInto(again), AudioExporter::Failed);
    EXPECT_TRUE(exporter.failureReason.contains("Stereo Mix.mp3")) << exporter.failureReason;
    // The failed export must also take away the track folder it made.
    EXPECT_EQ(again.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    panel->removeFromDesktop();

    // A recording whose folder holds no file of its type still asks for its own file, so the exporter can
    // say that it is missing instead of ending with nothing.
    PodcastsContent::Item gone;
    gone.uid = 9;
    gone.folder = folder.getChildFile("a").getFullPathName();
    // The folder now holds an .mp3 and no .wav, so a search by this path's type finds nothing and
    // the item must fall back to the path itself.
    gone.path = folder.getChildFile("a").getChildFile("Stereo Mix.wav").getFullPathName();
    const auto items = ExportPanel::BuildExportItems(gone, again, "Gone");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].sources, juce::StringArray(gone.path));
}

} // namespace
