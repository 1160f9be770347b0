// What the application keeps and numbers of its own, as the application builds it: a recording's number is
// never one the library holds, even after a quit whose save failed, and a file the program names itself is
// not made through a link that stands at its name.

#include "ApplicationEngineFixture.h"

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

} // namespace
} // namespace plexo::test
