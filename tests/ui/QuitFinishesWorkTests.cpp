// A quit in the middle of work loses none of it: a recording is finished and counted, an export leaves none of
// its files or folders behind, and the first start's factory sounds end up complete, at this quit or, when
// they cannot be put in place then, at the next start. The engine is the one the application builds.

#include "ApplicationEngineFixture.h"

#include "audio/streams/StreamTestSupport.h"
#include "session/PadsFile.h"
#include "session/SessionFile.h"
#include "session/SessionStartup.h"

namespace plexo::test {
namespace {

class QuitWhileRecordingCounts : public ApplicationEngineFixture
{
};

TEST_F(QuitWhileRecordingCounts, TheRecordingStopsBeforeTheSaveAndTheCounterIsSaved)
{
    auto& engine = Start();
    engine.audioSettings->sampleRate.Set(48000.0); // as an open device gives them
    engine.audioSettings->blockSize.Set(480ul);
    const auto before = engine.session->numTotalRecordings.Get();
    engine.recorder->Start();
    ASSERT_EQ(engine.recorder->state.Get(), MultiTrackRecorder::Recording);
    const juce::File folder(engine.recorder->GetCurrentFolder());

    app->systemRequestedQuit();
    EXPECT_EQ(engine.recorder->state.Get(), MultiTrackRecorder::Stopped);
    app->shutdown();

    SessionData saved;
    ASSERT_TRUE(ReadSessionFile(AppFolder().getChildFile("TALO Plexo.rus"), saved));
    EXPECT_EQ(saved.numTotalRecordings, before + 1);
    EXPECT_TRUE(folder.isDirectory());

    // The next start goes on from there: the next recording does not take this one's number.
    EXPECT_EQ(Start().session->numTotalRecordings.Get(), before + 1);
}

class QuitWhileExportingLeavesNothing : public ApplicationEngineFixture
{
};

TEST_F(QuitWhileExportingLeavesNothing, PartialFilesAndTheFolderTheExportMadeGo)
{
    auto& engine = Start();
    const auto source = WriteWav(root.getFile().getChildFile("Stereo Mix.wav"), 48000, 48000 * 10, 2);
    const auto out = root.getFile().getChildFile("out");
    const auto made = out.getChildFile("Show");
    ASSERT_TRUE(made.createDirectory());
    // The export's thread is held, so the quit finds it under way whatever the machine's speed.
    engine.backgroundThread->stopThread(5000);
    engine.exporter->settings.Set({ ".mp3", 48000.0, 192, 24, 0 });
    AudioExporter::ExportItem item;
    item.sources.add(source.getFullPathName());
    item.destination = made.getChildFile("Show.mp3").getFullPathName();
    engine.exporter->Export({ item }, made);
    ASSERT_NE(engine.exporter->state.load(), AudioExporter::Idle);
    ASSERT_EQ(made.getNumberOfChildFiles(juce::File::findFiles, "*"), 1) << "the hidden partial file";

    app->systemRequestedQuit();
    EXPECT_FALSE(made.exists());
    EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);
    EXPECT_EQ(engine.exporter->state.load(), AudioExporter::Idle);
}

class QuitDuringFactorySounds : public ApplicationEngineFixture
{
protected:
    /** The saved pads 1 to 8, each as "<press mode> <file name>" when its sound file is there, else "-". */
    std::vector<std::string> SavedFactoryPads() const
    {
        auto pads = std::make_unique<KadraPadsData>();
        EXPECT_TRUE(ReadPadsFile(SoundsFolder().getChildFile("TALO Plexo.pads"), *pads));
        std::vector<std::string> shown;
        for (size_t i = 0; i < plexo::factorySounds.size(); ++i)
        {
            const juce::File file(juce::String((*pads)[i].soundPath));
            shown.push_back(juce::File::isAbsolutePath(file.getFullPathName()) && file.existsAsFile()
                                ? std::to_string((*pads)[i].pressMode) + " " + file.getFileName().toStdString()
                                : "-");
        }
        return shown;
    }

    static std::vector<std::string> Complete()
    {
        std::vector<std::string> expected;
        for (const auto& sound : plexo::factorySounds)
            expected.push_back(std::to_string(sound.pressMode) + " " + sound.fileName);
        return expected;
    }

    juce::File Marker() const { return FactorySoundsMarker(AppFolder().getChildFile("TALO Plexo.rus")); }
};

TEST_F(QuitDuringFactorySounds, AQuitAsTheWindowAppearsSavesAllEight)
{
    app->initialise({});
    auto* engine = app->GetEngine();
    ASSERT_NE(engine, nullptr);
    // No message has been handled yet: at most the first sound is being copied.
    ASSERT_TRUE(engine->factorySoundsAssigner->running.Get());
    ASSERT_FALSE(engine->factorySoundsAssigner->tasks.empty());

    app->systemRequestedQuit();
    app->shutdown();
    EXPECT_EQ(SavedFactoryPads(), Complete());
    EXPECT_FALSE(Marker().exists());
    EXPECT_EQ(SoundsFolder().findChildFiles(juce::File::findFiles, true, ".*.part").size(), 0);
}

TEST_F(QuitDuringFactorySounds, ASetThatCouldNotBeCompletedIsRepairedAtTheNextStart)
{
    // Pad 5's folder cannot be made: neither the copy nor the quit can put its sound in place.
    ASSERT_TRUE(SoundsFolder().createDirectory());
    const auto blocker = SoundsFolder().getChildFile("5");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    Start();
    app->systemRequestedQuit();
    app->shutdown();
    auto partial = Complete();
    partial[4] = "-";
    EXPECT_EQ(SavedFactoryPads(), partial);
    EXPECT_TRUE(Marker().existsAsFile());

    ASSERT_TRUE(blocker.deleteFile());
    Start();
    app->systemRequestedQuit();
    app->shutdown();
    EXPECT_EQ(SavedFactoryPads(), Complete());
    EXPECT_FALSE(Marker().exists());
    // The sounds already in place were kept, not copied again beside themselves.
    EXPECT_EQ(SoundsFolder().findChildFiles(juce::File::findFiles, true, "*.mp3").size(), 8);
}

} // namespace
} // namespace plexo::test
