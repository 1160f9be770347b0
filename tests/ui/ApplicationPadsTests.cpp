// The pads as a user of the program meets them: the engine built by the application's own start-up, the pads
// column of its main window, its sound importer on its own thread and the audio running.

#include "ApplicationEngineFixture.h"

#include "ComponentSearch.h"
#include "FileTree.h"
#include "LookAndFeelTestSupport.h"
#include "audio/streams/StreamTestSupport.h"
#include "MessageLoop.h"
#include "TestAudioFiles.h"
#include "ui/pads/CensorPanel.h"
#include "platform/volumes/FakeVolumeService.h"
#include "ui/pads/KadraPadsBank.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace plexo::test {
namespace {

/** Every file and folder below root, sorted. */
juce::StringArray Tree(const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& f : root.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        paths.add(f.getFullPathName());
    paths.sort(false);
    return paths;
}

class ApplicationPads : public ApplicationEngineFixture
{
protected:
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        RunMessageLoopFor(20);
        ApplicationEngineFixture::TearDown();
    }

    /** Starts the program and finds its pads column. */
    TaloPlexoEngine& StartWithPads()
    {
        auto& engine = Start();
        bank = FindIn<KadraPadsBank>(*app->GetMainWindow());
        EXPECT_NE(bank, nullptr);
        if (bank == nullptr)
            throw std::runtime_error("no pads column");
        return engine;
    }

    /** A file of the user's, outside the program's folders. */
    juce::File UserFile(const juce::String& name) const
    {
        const auto music = root.getFile().getChildFile("Music");
        music.createDirectory();
        return music.getChildFile(name);
    }

    /** Waits until the importer has finished its job. */
    bool ImportDone(TaloPlexoEngine& engine)
    {
        return RunMessageLoopUntil([&] { return !engine.soundPadAssigner->IsBusy(); });
    }

    /** Clicks the alert's button and waits until the alert has gone. */
    static void Answer(juce::AlertWindow* alert, const juce::String& buttonText)
    {
        ASSERT_NE(alert, nullptr);
        juce::Component::SafePointer<juce::AlertWindow> gone(alert);
        alert->triggerButtonClick(buttonText);
        EXPECT_TRUE(RunMessageLoopUntil([&] { return gone == nullptr; }));
    }

    /** The alert the program shows next (title and message), closed again. */
    std::pair<juce::String, juce::String> NextAlert()
    {
        juce::AlertWindow* alert = nullptr;
        EXPECT_TRUE(RunMessageLoopUntil([&] { return (alert = TopAlert()) != nullptr; }));
        if (alert == nullptr)
            return {};
        std::pair<juce::String, juce::String> shown { alert->getName(), AlertMessage(*alert) };
        Answer(alert, TRANS("CLOSE"));
        return shown;
    }

    KadraPadsBank* bank = nullptr;
};

// Deleting a pad with the pad editor removes its stored sound; Clear in the censor panel removes the custom
// censor sound; the same file dropped on the deleted pad again gives a Sound pad that plays it.
TEST_F(ApplicationPads, PadDeleteInTheApplication)
{
    auto& engine = StartWithPads();
    auto& pads = *engine.kadraPads;
    const int index = 7;
    auto& pad = pads.GetPad(index);
    const juce::File stored(pad.soundPath.Get());
    ASSERT_TRUE(stored.existsAsFile()) << "the first start's factory sound";
    ASSERT_TRUE(stored.isAChildOf(SoundsFolder()));
    const juce::File mine = UserFile(stored.getFileName());
    ASSERT_TRUE(stored.copyFileTo(mine));
    const juce::String name = pad.name.Get();

    // Delete, as the pad editor asks and the user confirms.
    pads.padBeingEdited.Set(index);
    RunMessageLoopFor(5);
    bank->popover->buttonClicked(&bank->popover->deleteButton);
    Answer(TopAlert(), TRANS("DELETE"));
    EXPECT_EQ(pad.mode.Get(), KadraPad::ModeType::Empty);
    EXPECT_FALSE(stored.exists());
    EXPECT_FALSE(stored.getParentDirectory().exists()) << "the pad's folder goes with its sound";

    // A censor pad's custom sound, chosen with the file chooser and cleared in the censor panel.
    const int censorIndex = 9;
    auto& censorPad = pads.GetPad(censorIndex);
    censorPad.mode.Set(KadraPad::ModeType::Mixer);
    censorPad.censorCustom.Set(true);
    engine.soundPadAssigner->padIndex.Set(censorIndex);
    engine.soundPadAssigner->AssignFile(mine.getFullPathName());
    ASSERT_TRUE(ImportDone(engine));
    const juce::File censorFile(censorPad.censorPath.Get());
    ASSERT_TRUE(censorFile.existsAsFile());
    EXPECT_EQ(censorFile.getParentDirectory(), SoundsFolder().getChildFile("10").getChildFile("Censor"));
    pads.padBeingEdited.Set(censorIndex);
    RunMessageLoopFor(5);
    auto* censor = FindIn<MixerPadPanel::CensorPanel>(*bank->popover);
    ASSERT_NE(censor, nullptr);
    censor->buttonClicked(&censor->clearButton);
    Answer(TopAlert(), TRANS("CLEAR"));
    EXPECT_TRUE(censorPad.censorPath.Get().isEmpty());
    EXPECT_FALSE(censorFile.exists());
    pads.padBeingEdited.Set(-1);
    RunMessageLoopFor(5);

    // The same file dropped on the deleted pad: a Sound pad again, named after it, that plays it.
    auto& button = *bank->buttons[size_t(index)];
    ASSERT_EQ(&button.pad, &pad);
    button.filesDropped({ mine.getFullPathName() }, 10, 10);
    ASSERT_TRUE(ImportDone(engine));
    EXPECT_EQ(pad.mode.Get(), KadraPad::ModeType::Sound);
    EXPECT_EQ(pad.name.Get(), name);
    EXPECT_EQ(pad.soundPath.Get(), stored.getFullPathName());
    EXPECT_TRUE(SameBytes(stored, mine));

    engine.SetPadPressed(index, true);
    engine.SetPadPressed(index, false);
    EXPECT_TRUE(pad.active.Get());
    auto& player = engine.soundPads->GetPlayer(index);
    EXPECT_GT(player.GetLength(), 0u);
    EXPECT_TRUE(RunMessageLoopUntil([&] { return player.progress.Get() > 0.0f; })) << "the sound is heard";
    engine.SetPadPressed(index, true);
    engine.SetPadPressed(index, false);
    EXPECT_FALSE(pad.active.Get());
}

// An import that cannot complete leaves the pad as it was, leaves nothing behind in the pads' folders, and the
// user is told why.
TEST_F(ApplicationPads, ImportThatCannotComplete)
{
    auto& engine = StartWithPads();
    auto& pads = *engine.kadraPads;
    auto& assigner = *engine.soundPadAssigner;
    const juce::File sound = UserFile("Applause.wav");
    WriteWav(sound, 48000, 48000, 1);
    plexo::volumes::FakeVolumeService fullDisk;
    fullDisk.SetBytesFree(1000);
    std::optional<plexo::volumes::ScopedVolumeService> diskInUse;

    struct Case
    {
        const char* name;
        int pad;
        std::function<void()> arrange;
        juce::String reason;
    };
    const Case cases[] = {
        // Pad 3 already plays a sound of that name from its folder.
        { "destination exists", 2,
          [&] {
              assigner.padIndex.Set(2);
              assigner.AssignFile(sound.getFullPathName());
              ImportDone(engine);
              ASSERT_EQ(juce::File(pads.GetPad(2).soundPath.Get()).getFileName(), sound.getFileName());
          },
          "The pad already has a sound file of this name" },
        { "disk full", 20, [&] { diskInUse.emplace(fullDisk); }, "There is not enough free disk space to import" },
        { "not a sound", 21,
          [&] {
              diskInUse.reset();
              sound.replaceWithText("These are notes, not a sound.\n");
          },
          "This file holds no sound that can be played" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto& pad = pads.GetPad(c.pad);
        const auto mode = pad.mode.Get();
        const auto path = pad.soundPath.Get();
        const auto name = pad.name.Get();
        const auto files = Tree(SoundsFolder());

        // As the pad editor's Choose File does it.
        assigner.padIndex.Set(c.pad);
        assigner.AssignFile(sound.getFullPathName());
        ASSERT_TRUE(ImportDone(engine));

        const auto [title, message] = NextAlert();
        EXPECT_EQ(title, TRANS("SOUNDPAD_FILE_ERROR_TITLE"));
        EXPECT_EQ(message, c.reason + "\n" + sound.getFileName());
        EXPECT_EQ(pad.mode.Get(), mode);
        EXPECT_EQ(pad.soundPath.Get(), path);
        EXPECT_EQ(pad.name.Get(), name);
        EXPECT_EQ(Tree(SoundsFolder()), files) << "nothing left behind";
    }
}

// A pads file may say anything: a path that climbs from pad 1's folder into pad 5's names pad 5's sound, and
// deleting pad 1 in the pad editor leaves that sound, and the user's own file in pad 1's folder, where they are.
TEST_F(ApplicationPads, DeletesStayInTheirFolder)
{
    auto& engine = StartWithPads();
    auto& pads = *engine.kadraPads;
    auto& pad = pads.GetPad(0);
    const juce::File fifth(pads.GetPad(4).soundPath.Get());
    ASSERT_TRUE(fifth.existsAsFile()) << "the first start's factory sounds";
    const juce::File mine = SoundsFolder().getChildFile("1/Sound/My Take.wav");
    WriteWav(mine, 48000, 4800, 1);
    pad.soundPath.Set(SoundsFolder().getFullPathName() + "/1/Sound/../../5/Sound/" + fifth.getFileName());
    const auto files = Tree(SoundsFolder());

    pads.padBeingEdited.Set(0);
    RunMessageLoopFor(5);
    bank->popover->buttonClicked(&bank->popover->deleteButton);
    Answer(TopAlert(), TRANS("DELETE"));
    EXPECT_EQ(pad.mode.Get(), KadraPad::ModeType::Empty);
    EXPECT_TRUE(pad.soundPath.Get().isEmpty());
    EXPECT_EQ(Tree(SoundsFolder()), files) << "pad 5's sound and the user's file stay";
}

// A sound file of no frames never takes a pad's sound: dropped on the pad or on the Sound page and replacing,
// or chosen with Choose File, it is refused as a file without sound is, with the message, and the pad keeps
// its sound.
TEST_F(ApplicationPads, EmptySoundRefusedAtEveryEntry)
{
    auto& engine = StartWithPads();
    auto& pads = *engine.kadraPads;
    const juce::File silent = UserFile("silent.wav");
    ASSERT_TRUE(WriteEmptyWav(silent));
    auto& popover = *bank->popover;
    popover.chooseSoundFile = [&](const juce::String&) { return silent; };

    const int index = 3;
    auto& pad = pads.GetPad(index);
    const juce::File sound(pad.soundPath.Get());
    ASSERT_TRUE(sound.existsAsFile()) << "the first start's factory sound";
    const auto files = Tree(SoundsFolder());

    const std::pair<const char*, std::function<void()>> entries[] = {
        { "drop on the pad, Replace",
          [&] {
              auto& button = *bank->buttons[size_t(index)];
              button.filesDropped({ silent.getFullPathName() }, 10, 10);
              Answer(TopAlert(), TRANS("SOUNDPAD_REPLACE"));
          } },
        { "drop on the Sound page, Replace",
          [&] {
              pads.padBeingEdited.Set(index);
              RunMessageLoopFor(5);
              popover.soundPage->filesDropped({ silent.getFullPathName() }, 10, 10);
              Answer(TopAlert(), TRANS("SOUNDPAD_REPLACE"));
          } },
        { "Choose File",
          [&] {
              pads.padBeingEdited.Set(index);
              RunMessageLoopFor(5);
              popover.soundPage->buttonClicked(&popover.soundPage->chooseFileButton);
          } },
    };
    for (const auto& [entry, use] : entries)
    {
        SCOPED_TRACE(entry);
        use();
        ASSERT_TRUE(ImportDone(engine));
        const auto [title, message] = NextAlert();
        EXPECT_EQ(title, TRANS("SOUNDPAD_FILE_ERROR_TITLE"));
        EXPECT_EQ(message, TRANS("This file holds no sound that can be played") + "\n" + silent.getFileName());
        EXPECT_EQ(pad.soundPath.Get(), sound.getFullPathName());
        EXPECT_EQ(pad.mode.Get(), KadraPad::ModeType::Sound);
        EXPECT_EQ(Tree(SoundsFolder()), files) << "the sound stays and nothing is added";
        pads.padBeingEdited.Set(-1);
        RunMessageLoopFor(5);
    }
}

// A pad whose stored file cannot be opened ends its play at the press and shows the Sound File Error; the
// keyboard's press reaches it as the mouse's does.
TEST_F(ApplicationPads, UndecodablePadEndsItsPlay)
{
    auto& engine = StartWithPads();
    const int index = 2;
    auto& pad = engine.kadraPads->GetPad(index);
    const juce::File stored(pad.soundPath.Get());
    ASSERT_TRUE(stored.existsAsFile());
    ASSERT_TRUE(stored.replaceWithText("damaged"));
    pad.soundPath.Set({});
    pad.soundPath.Set(stored.getFullPathName()); // as the next start reads it from the pads file

    engine.SetPadPressed(index, true);
    engine.SetPadPressed(index, false);
    EXPECT_FALSE(pad.active.Get()) << "the play ends at once";
    EXPECT_FALSE(engine.soundPads->GetPlayer(index).IsPlayRequested());
    const auto [title, message] = NextAlert();
    EXPECT_EQ(title, TRANS("SOUNDPAD_FILE_ERROR_TITLE"));
    EXPECT_EQ(message, TRANS("Can't read sound file") + " " + stored.getFullPathName());
    EXPECT_EQ(pad.soundPath.Get(), stored.getFullPathName()) << "the pad keeps its path";

    // The pad shows it cannot play its file, and every further press says so again.
    auto& button = *bank->buttons[size_t(index)];
    ASSERT_EQ(&button.pad, &pad);
    EXPECT_TRUE(button.ShowsMissingFile());
    engine.SetPadPressed(index, true);
    engine.SetPadPressed(index, false);
    EXPECT_FALSE(pad.active.Get());
    EXPECT_EQ(NextAlert().first, TRANS("SOUNDPAD_FILE_ERROR_TITLE"));
}

} // namespace
} // namespace plexo::test
