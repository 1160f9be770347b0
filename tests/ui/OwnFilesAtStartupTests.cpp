// What the application keeps and numbers of its own, as the application builds it: a recording's number is
// never one the library holds, even after a quit whose save failed, and a file the program names itself is
// not made through a link that stands at its name.

#include "ApplicationEngineFixture.h"
#include "TestAudioFiles.h"

#include "platform/trash/FakeTrash.h"
#include "ui/main/MainWindow.h"
#include "ui/recordings/Recordings.h"

#include "recording/MultiTrackRecorder.h"
#include "recording/PodcastsContent.h"
#include "session/SessionStartup.h"

#include <sys/stat.h>
#include <unistd.h>

namespace plexo::test {
namespace {

class CounterAboveTheLibraryApp : public ApplicationEngineFixture
{
protected:
    /** Records, stops, and waits for the library to list the new recording; its number. */
    int32_t Record(TaloPlexoEngine& engine)
    {
        engine.audioSettings->sampleRate.Set(48000.0); // as an open device gives them
        engine.audioSettings->blockSize.Set(480ul);
        auto& library = *engine.podcastsContent;
        engine.recorder->Start();
        EXPECT_EQ(engine.recorder->state.Get(), MultiTrackRecorder::Recording);
        const juce::String folder = engine.recorder->GetCurrentFolder();
        engine.recorder->Stop();
        const auto listed = [&]() -> const PodcastsContent::Item* {
            for (const auto& item : library.items)
                if (juce::File(item.path).getParentDirectory().getFullPathName() == folder)
                    return &item;
            return nullptr;
        };
        EXPECT_TRUE(RunMessageLoopUntil([&] { return !library.contents.isStillLoading() && listed() != nullptr; }))
            << "the new recording is not listed";
        return listed() != nullptr ? listed()->uid : -1;
    }
};

TEST_F(CounterAboveTheLibraryApp, AfterAQuitWhoseSaveFailedTheNextRecordingIsNotASecondRecordingOne)
{
    const int32_t first = Record(Start());
    EXPECT_EQ(first, 1);

    // The session cannot be saved at this quit: its counter on disk stays where it was.
    const juce::File sessionFile = AppFolder().getChildFile("TALO Plexo.rus");
    ASSERT_TRUE(sessionFile.deleteFile());
    ASSERT_TRUE(sessionFile.createDirectory() && sessionFile.getChildFile("in the way").replaceWithText("x"));
    app->systemRequestedQuit();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].message.contains(sessionFile.getFullPathName())) << boxes[0].message;
    boxes[0].closed();
    app->shutdown();

    auto& engine = Start();
    EXPECT_EQ(engine.session->numTotalRecordings.Get(), 0u) << "the counter fell back";
    const int32_t second = Record(engine);
    EXPECT_EQ(second, 2);
}

// The factory sounds' marker stands beside the session file while a first start's sounds are copied. A
// dangling link at its name is not followed: nothing is made where it leads, and the marker is a file of the
// program's own.
TEST_F(ApplicationEngineFixture, PreviousPadsFileIsOursAndSoIsTheFactorySoundsMarker)
{
    ASSERT_TRUE(AppFolder().createDirectory());
    const juce::File marker = FactorySoundsMarker(AppFolder().getChildFile("TALO Plexo.rus"));
    const juce::File elsewhere = root.getFile().getChildFile("mine/made through a link");
    ASSERT_TRUE(elsewhere.getParentDirectory().createDirectory());
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(), marker.getFullPathName().toRawUTF8()), 0);

    auto& engine = Start();
    EXPECT_FALSE(elsewhere.exists());
    EXPECT_FALSE(marker.isSymbolicLink());
    EXPECT_FALSE(marker.exists()) << "every factory sound is in place";
    EXPECT_TRUE(juce::File(engine.kadraPads->GetPad(0).soundPath.Get()).existsAsFile());
}

// The folders the program keeps in the recordings folder for other purposes hold a stereo mix as anyone may
// put one there: the pads' Sounds folder, a link to it, and a folder that stood at the session file's name and
// was kept aside. The library as the application builds it, and the window's list, show only the recording;
// a delete aimed at any of the others moves nothing, and every pad sound stays.
TEST_F(ApplicationEngineFixture, SoundsFolderIsNoRecording)
{
    const auto silence = [](int, juce::int64) { return 0.0f; };
    const juce::File recording = AppFolder().getChildFile("2026-01-01 10.00.00");
    ASSERT_TRUE(recording.createDirectory() && SoundsFolder().createDirectory());
    ASSERT_TRUE(WriteTestWav(recording.getChildFile("StereoMix.wav"), 48000.0, 2, 480, silence));
    ASSERT_TRUE(WriteTestWav(SoundsFolder().getChildFile("StereoMix.wav"), 48000.0, 2, 480, silence));
    ASSERT_TRUE(SoundsFolder().getChildFile("Meta.xml").replaceWithText("<cereal/>"));
    const juce::File sessionFolder = AppFolder().getChildFile("TALO Plexo.rus"); // a folder in the file's place
    ASSERT_TRUE(sessionFolder.createDirectory());
    ASSERT_TRUE(WriteTestWav(sessionFolder.getChildFile("StereoMix.wav"), 48000.0, 2, 480, silence));
    const juce::File linkToSounds = AppFolder().getChildFile("Sounds again");
    ASSERT_TRUE(SoundsFolder().createSymbolicLink(linkToSounds, true));

    auto& engine = Start();
    auto& library = *engine.podcastsContent;
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !library.contents.isStillLoading() && !library.items.empty(); }));
    ASSERT_EQ(library.items.size(), 1u);
    EXPECT_EQ(library.items[0].folder, recording.getFullPathName());
    EXPECT_FALSE(SoundsFolder().getChildFile("Meta.xml").loadFileAsString().contains("value0"))
        << "the scan wrote into the Sounds folder";

    // The window's recordings list.
    auto& main = app->GetMainWindow()->GetContent();
    engine.uiMode.Set(1);
    ::Recordings* list = nullptr;
    std::function<void(juce::Component&)> find = [&](juce::Component& c) {
        if (auto* r = dynamic_cast<::Recordings*>(&c))
            list = r;
        for (auto* child : c.getChildren())
            find(*child);
    };
    find(main);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetNumItems(), 1);

    // A delete aimed at a folder kept for another purpose, as a stale or forged item would aim it.
    juce::File keptAside;
    for (const auto& entry : juce::RangedDirectoryIterator(AppFolder(), false, "TALO Plexo.rus.kept-*",
                                                            juce::File::findDirectories))
        keptAside = entry.getFile();
    ASSERT_TRUE(keptAside.getChildFile("StereoMix.wav").existsAsFile()) << "the start kept the folder aside";
    plexo::trash::FakeTrash trash;
    plexo::trash::ScopedTrash scoped(trash);
    for (const auto& target : { SoundsFolder(), linkToSounds, keptAside })
    {
        SCOPED_TRACE(target.getFullPathName());
        ASSERT_TRUE(RunMessageLoopUntil([&] { return !library.contents.isStillLoading() && !library.items.empty(); }));
        library.items[0].folder = target.getFullPathName();
        library.selected.Set(0);
        EXPECT_EQ(main.OnDeleteAnswered(1), MainComponent::DeleteOutcome::skipped);
    }
    EXPECT_TRUE(trash.requests.empty());
    for (int pad = 0; pad < 8; ++pad)
        EXPECT_TRUE(juce::File(engine.kadraPads->GetPad(pad).soundPath.Get()).existsAsFile()) << pad;
    EXPECT_TRUE(SoundsFolder().getChildFile("StereoMix.wav").existsAsFile());
}

} // namespace
} // namespace plexo::test
