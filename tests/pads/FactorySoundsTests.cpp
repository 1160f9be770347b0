// The factory sounds: their embedded MP3 data and how they are fed into pads 1 to 8.

#include "AssignerTestSupport.h"
#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "pads/FactorySoundData.h"
#include "pads/FactorySoundsAssigner.h"

using namespace plexo::test;

namespace {

// Drives the factory load by hand on top of the assigner environment. padsStarted records the pad
// index at each Started signal, which gives the order in which jobs really began; a task that is
// refused leaves no entry.
struct FactorySounds : ::testing::Test, AssignerEnvironment
{
    FactorySoundsAssigner factory { assigner, bank };
    std::vector<int> padsStarted;
    sigslot::scoped_connection order = assigner.Started.connect(
        [this](SoundPadAssigner::State) { padsStarted.push_back(assigner.padIndex.Get()); });

    /** What the start-up load does without a pads file, then every job run to its end. */
    void RunAll()
    {
        // The flag and the task list must both be in place before NextTask, which starts the first
        // job. After that each job's end brings the next one, and running turns false when the
        // list is used up.
        factory.running.Set(true);
        factory.tasks = plexo::FactorySoundTasks();
        factory.NextTask();
        // Each pass finishes one job, so eight tasks need eight passes; the limit of 20 ends the
        // loop if running never clears.
        for (int guard = 0; guard < 20 && factory.running.Get(); ++guard)
        {
            // The test thread does the copying itself, slice by slice, until the assigner is idle
            // again.
            while (assigner.step.load() != SoundPadAssigner::Idle)
                assigner.useTimeSlice();
            // The job's Finished starts the next job, or the end of the list clears running.
            RunMessageLoopUntil(
                [this] { return !factory.running.Get() || assigner.step.load() != SoundPadAssigner::Idle; });
        }
    }
};

TEST_F(FactorySounds, FillPadsEightToOneWithSoundModeAndTheirPressModes)
{
    // The user's own files in the pad folders stay on disk, untouched; a factory sound whose name is
    // taken gets a free name beside the user's file.
    const juce::File mine(PadFile(3, "Sound", "mine.wav"));
    // PadFile takes the folder number, which counts from 1, while GetPad counts from 0, so folder
    // 3 belongs to pad 2. An import replacing this pad's sound would delete the old file; the
    // factory load must leave it.
    bank.GetPad(2).soundPath.Set(mine.getFullPathName());
    const auto& first = plexo::FactorySoundTable()[0];
    const juce::File taken(PadFile(1, "Sound", first.fileName));
    juce::MemoryBlock mineBytes, takenBytes;
    ASSERT_TRUE(mine.loadFileAsData(mineBytes) && taken.loadFileAsData(takenBytes));
    RunAll();

    // Tasks are taken from the back of the list, so the last pad is filled first.
    EXPECT_EQ(padsStarted, (std::vector<int> { 7, 6, 5, 4, 3, 2, 1, 0 }));
    using P = KadraPad::PressModeType;
    const P pressModes[] = { P::OneShot, P::OneShot, P::Toggle, P::Toggle, P::Toggle, P::Toggle, P::OneShot, P::Toggle };
    for (int i = 0; i < 8; ++i)
    {
        const auto& entry = plexo::FactorySoundTable()[static_cast<size_t>(i)];
        auto& pad = bank.GetPad(i);
        EXPECT_EQ(pad.mode.Get(), KadraPad::ModeType::Sound) << i;
        EXPECT_EQ(pad.pressMode.Get(), pressModes[i]) << i;
        // Only folder 1 already holds a file of the factory name, so only pad 0 gets the \" (2)\"
        // suffix; the other pads keep the plain name.
        const juce::File file =
            i == 0 ? taken.getSiblingFile(taken.getFileNameWithoutExtension() + " (2)" + taken.getFileExtension())
                   : PadFolder(i + 1).getChildFile(entry.fileName);
        EXPECT_EQ(pad.soundPath.Get(), file.getFullPathName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(bytes, juce::MemoryBlock(entry.data, entry.size)) << entry.fileName;
    }
    // loadFileAsData appends to its block, so each file is read into a fresh one.
    juce::MemoryBlock mineAfter, takenAfter;
    EXPECT_TRUE(mine.loadFileAsData(mineAfter) && mineAfter == mineBytes);
    EXPECT_TRUE(taken.loadFileAsData(takenAfter) && takenAfter == takenBytes);
    EXPECT_FALSE(factory.running.Get());
    // Eight jobs with two events each.
    EXPECT_EQ(events.size(), 16u);
}

TEST_F(FactorySounds, FirstStartPadsFillsEveryPadWhenNoFolderExistsYet)
{
    // A first start without Documents: neither the Sounds folder nor its parents exist.
    const juce::File missing = sounds.getChildFile("Documents").getChildFile("TALO Plexo").getChildFile("Sounds");
    // A separate assigner is needed because the fixture's own one works in a Sounds folder that is
    // already set up. The fixture's padsStarted listens to the other assigner and stays empty
    // here.
    SoundPadAssigner fresh { bank, nullptr, formats, missing };
    FactorySoundsAssigner firstStart { fresh, bank };
    firstStart.running.Set(true);
    firstStart.tasks = plexo::FactorySoundTasks();
    firstStart.NextTask();
    for (int guard = 0; guard < 20 && firstStart.running.Get(); ++guard)
    {
        while (fresh.step.load() != SoundPadAssigner::Idle)
            fresh.useTimeSlice();
        RunMessageLoopUntil([&] { return !firstStart.running.Get() || fresh.step.load() != SoundPadAssigner::Idle; });
    }
    for (int i = 0; i < 8; ++i)
    {
        const auto& entry = plexo::FactorySoundTable()[static_cast<size_t>(i)];
        EXPECT_EQ(bank.GetPad(i).soundPath.Get(),
                  missing.getChildFile(juce::String(i + 1)).getChildFile("Sound").getChildFile(entry.fileName).getFullPathName());
        EXPECT_TRUE(juce::File(bank.GetPad(i).soundPath.Get()).existsAsFile()) << i;
    }
}

TEST_F(FactorySounds, AFailingTaskStillBringsTheNextOne)
{
    // Only folder 6, which is pad index 5, reports a full disk; every other path has 2^40 bytes
    // free. That job still starts, so it appears in padsStarted, but it leaves the pad without a
    // sound and pad 4 follows.
    assigner.SetFreeSpaceFunction([](const juce::File& f) {
        return f.getFullPathName().contains("/6/") ? juce::int64(0) : juce::int64(1) << 40;
    });
    RunAll();
    EXPECT_EQ(padsStarted, (std::vector<int> { 7, 6, 5, 4, 3, 2, 1, 0 }));
    EXPECT_TRUE(bank.GetPad(5).soundPath.Get().isEmpty());
    EXPECT_FALSE(bank.GetPad(4).soundPath.Get().isEmpty());
    EXPECT_FALSE(bank.GetPad(0).soundPath.Get().isEmpty());
    EXPECT_FALSE(factory.running.Get());
}

TEST_F(FactorySounds, ATaskTheAssignerRefusesMovesOnWithoutAJob)
{
    factory.running.Set(true);
    factory.tasks = plexo::FactorySoundTasks();
    factory.tasks[7].padIndex = 64; // not a pad: refused at once
    factory.tasks[6].data = nullptr;
    // One call has to get past both bad tasks, 7 and then 6, without waiting for a Finished
    // signal, since no job ran for them. The first job to start is therefore the one for pad 5.
    factory.NextTask();
    EXPECT_TRUE(assigner.IsBusy());
    EXPECT_EQ(padsStarted, (std::vector<int> { 5 }));
}

TEST_F(FactorySounds, TheEmbeddedSoundsAreMp3FilesTheLookUpFindsByName)
{
    // The look-up is a template over its result type and fills in these two members.
    struct Embedded
    {
        const char* data;
        std::size_t size;
    };
    talo::LAMEEncoderAudioFormat mp3;
    for (const auto& entry : plexo::FactorySoundTable())
    {
        const auto found = plexo::LookUpFactorySound<Embedded>(entry.fileName);
        EXPECT_EQ(found.data, entry.data);
        ASSERT_GT(found.size, 1000u) << entry.fileName;
        // The stream reads the embedded bytes in place (false: no copy), which works because they
        // outlive the reader. The reader takes over the stream, and the last argument deletes it
        // if opening fails.
        std::unique_ptr<juce::AudioFormatReader> reader(
            mp3.createReaderFor(new juce::MemoryInputStream(found.data, found.size, false), true));
        ASSERT_NE(reader, nullptr) << entry.fileName;
        // Half the sample rate in samples is half a second, so a file that opens but decodes to
        // almost nothing fails here.
        EXPECT_GT(reader->lengthInSamples, reader->sampleRate / 2) << entry.fileName;
    }
    EXPECT_EQ(plexo::LookUpFactorySound<Embedded>("Unknown.mp3").data, nullptr);
}

} // namespace
