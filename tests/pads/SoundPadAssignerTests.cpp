// The sound assigner: imports into the pad folders, their failures, exports and shut-down.

#include "AssignerTestSupport.h"
#include "TestAudioFiles.h"

#include <functional>

using namespace plexo::test;
using State = SoundPadAssigner::State;

namespace {

// One failing import per row; afterwards nothing new is left in the pad folder and the pad keeps its file.
struct FailureRow
{
    // Also names the generated test, so it must be unique and a valid GoogleTest parameter name.
    const char* name;
    std::function<void(AssignerEnvironment&)> arrange;        // before the import
    // Runs twice per row and must set padIndex itself, because the end of the first job puts it
    // back to -1.
    std::function<void(AssignerEnvironment&, bool)> start;    // starts the import (false: the failing one)
    std::function<void(AssignerEnvironment&)> repair;         // undoes arrange so the same import can succeed
    // With -1 only the errorType property goes unchecked; the reported failure must then be
    // CopyFailed.
    int errorType;                                            // -1: not checked
};

// Built on TestWithParam so that TEST_F and TEST_P share one fixture; only the TEST_P body may
// call GetParam. AssignerEnvironment is a base, so its folder exists before the members below use
// it.
struct Assigner : ::testing::TestWithParam<FailureRow>, AssignerEnvironment
{
    juce::File music = folder["Music"];
    juce::File applause = WriteBytes(music.getChildFile("Applause.mp3"), 200000);
    juce::File out = folder["Exports"];

    /** Pad 5 plays <Sounds>/5/Sound/Applause.mp3; the export folder already holds an Applause.mp3. */
    void PrepareExport()
    {
        SoundPad(4).soundPath.Set(PadFile(5, "Sound", "Applause.mp3"));
        WriteBytes(out.getChildFile("Applause.mp3"), 10);
    }
    // Sets padIndex on every call because a finished job resets it, so a second export would
    // otherwise have no pad.
    void Export()
    {
        assigner.padIndex.Set(4);
        assigner.ExportPadSound(out);
    }
};

// AssignFile only announces the job and RunJob carries it out. In events, a plain State value
// marks the start of a job and 100 plus a State marks how it ended.
TEST_F(Assigner, ImportCopiesIntoThePadFolderThenPointsThePadAndDeletesItsOldFile)
{
    auto& pad = SoundPad(11);
    const juce::String old = PadFile(12, "Sound", "old.wav");
    pad.soundPath.Set(old);
    std::vector<double> progressSeen;
    sigslot::scoped_connection c = assigner.progress.Changed.connect([&](const double& p) { progressSeen.push_back(p); });

    assigner.padIndex.Set(11);
    assigner.AssignFile(applause.getFullPathName());
    EXPECT_EQ(events, (std::vector<int> { State::PrepareImport }));
    EXPECT_EQ(pad.soundPath.Get(), old) << "the pad keeps its file until the copy is complete";
    RunJob();

    const juce::File copy = PadFolder(12).getChildFile("Applause.mp3");
    EXPECT_TRUE(SameBytes(copy, applause));
    EXPECT_EQ(pad.soundPath.Get(), copy.getFullPathName());
    EXPECT_FALSE(juce::File(old).exists());
    EXPECT_EQ(events, (std::vector<int> { State::PrepareImport, 100 + State::Done }));
    EXPECT_EQ(assigner.errorType.Get(), SoundPadAssigner::NoError);
    EXPECT_EQ(assigner.progress.Get(), 1.0);
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(progressSeen.begin(), progressSeen.end()));
    // More than two values rules out a job that reports just its start and its end.
    EXPECT_GT(progressSeen.size(), 2u) << "progress is reported while copying";
    EXPECT_EQ(assigner.padIndex.Get(), -1);
    // The single file is the new copy, so this also shows that old.wav has left the folder.
    EXPECT_EQ(FilesIn(PadFolder(12)).size(), 1) << "no temporary file is left";
}

// The chosen file already lies where the import would put it, so there is nothing to copy: the
// path is set at once, no event is sent, and padIndex is still reset.
TEST_F(Assigner, ImportChoosingTheDestinationItselfSetsThePathWithoutAJob)
{
    auto& pad = SoundPad(11);
    const juce::String inPlace = PadFile(12, "Sound", "Applause.mp3");
    assigner.padIndex.Set(11);
    assigner.AssignFile(inPlace);
    EXPECT_EQ(pad.soundPath.Get(), inPlace);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(assigner.padIndex.Get(), -1);
    EXPECT_FALSE(assigner.IsBusy());
}

// The name is taken by the sound the pad is using, so the request ends at once with
// DestinationExists. A file of that name that no pad uses leads to a numbered name instead, as the
// next test shows.
TEST_F(Assigner, ImportASecondFileOfTheSameNameIsRefusedAndSaysWhy)
{
    auto& pad = SoundPad(11);
    assigner.padIndex.Set(11);
    assigner.AssignFile(applause.getFullPathName());
    RunJob();
    const juce::String first = pad.soundPath.Get();

    // 5000 bytes against the 200000 of the first file, so an overwrite would show up in the
    // SameBytes check below.
    const juce::File other = WriteBytes(folder["Other"].getChildFile("Applause.mp3"), 5000, 9);
    // Drops the events of the first import, so that an empty list proves the refused one started
    // no job.
    events.clear();
    std::vector<std::pair<SoundPadAssigner::ErrorType, juce::String>> failures;
    sigslot::scoped_connection c = assigner.ImportFailed.connect(
        [&](SoundPadAssigner::ErrorType why, const juce::String& name) { failures.emplace_back(why, name); });
    assigner.padIndex.Set(11);
    assigner.AssignFile(other.getFullPathName());
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(assigner.IsBusy());
    EXPECT_EQ(assigner.padIndex.Get(), -1);
    EXPECT_EQ(pad.soundPath.Get(), first);
    EXPECT_TRUE(SameBytes(juce::File(first), applause));
    EXPECT_EQ(failures, (std::vector<std::pair<SoundPadAssigner::ErrorType, juce::String>> {
                            { SoundPadAssigner::DestinationExists, "Applause.mp3" } }));
}

TEST_F(Assigner, ImportKeepsAFileNoPadUses)
{
    // In an empty pad's folder, the user's or left by an earlier run: it is no pad's sound, and it stays; the
    // import takes the first free name beside it.
    const juce::File leftover = WriteBytes(PadFolder(4).getChildFile("Applause.mp3"), 3000, 5);
    // Read before the import, so the last check can show that the leftover was not rewritten.
    const auto kept = BytesOf(leftover);
    assigner.padIndex.Set(3);
    assigner.AssignFile(applause.getFullPathName());
    RunJob();
    EXPECT_EQ(events, (std::vector<int> { State::PrepareImport, 100 + State::Done }));
    const juce::File copy = PadFolder(4).getChildFile("Applause (2).mp3");
    EXPECT_EQ(bank.GetPad(3).soundPath.Get(), copy.getFullPathName());
    EXPECT_TRUE(SameBytes(copy, applause));
    EXPECT_EQ(BytesOf(leftover), kept);
}

// The pad's mode picks both the folder and the property: a Mixer pad gets its file under Censor
// and in censorPath, and its soundPath stays empty.
TEST_F(Assigner, ImportACensorPadWritesUnderCensorAndSetsCensorPath)
{
    auto& pad = bank.GetPad(11);
    pad.mode.Set(KadraPad::ModeType::Mixer);
    assigner.padIndex.Set(11);
    assigner.AssignFile(applause.getFullPathName());
    RunJob();
    const juce::File copy = PadFolder(12, "Censor").getChildFile("Applause.mp3");
    EXPECT_TRUE(SameBytes(copy, applause));
    EXPECT_EQ(pad.censorPath.Get(), copy.getFullPathName());
    EXPECT_TRUE(pad.soundPath.Get().isEmpty());
}

// The pad is left Empty on purpose, without the SoundPad helper. The file still ends up in the
// Sound folder, although DestinationPath gives an Empty pad no such folder.
TEST_F(Assigner, ImportAnEmptyPadBecomesASoundPad)
{
    assigner.padIndex.Set(3);
    assigner.AssignFile(applause.getFullPathName());
    EXPECT_EQ(bank.GetPad(3).mode.Get(), KadraPad::ModeType::Empty) << "only once its sound is in place";
    RunJob();
    EXPECT_EQ(bank.GetPad(3).mode.Get(), KadraPad::ModeType::Sound);
    EXPECT_EQ(bank.GetPad(3).soundPath.Get(), PadFolder(4).getChildFile("Applause.mp3").getFullPathName());
}

// Calls useTimeSlice by hand instead of RunJob, so that the bytes read in each single slice can be
// measured.
TEST_F(Assigner, ImportNoSliceCopiesMoreThanOneChunk)
{
    SoundPad(0);
    // A static shared by all PatternStreams, so a larger read from an earlier test must be wiped
    // first.
    PatternStream::largestRead = 0;
    auto stream = std::make_unique<PatternStream>(1000000);
    auto* raw = stream.get();
    assigner.padIndex.Set(0);
    assigner.AssignStream(std::move(stream), "pattern.raw");
    int slices = 0;
    while (assigner.step.load() != SoundPadAssigner::Idle)
    {
        const auto before = raw->getPosition();
        assigner.useTimeSlice();
        EXPECT_LE(raw->getPosition() - before, SoundPadAssigner::copyChunkSize);
        ++slices;
    }
    // An Idle step ends the copying side; the message loop then runs until the assigner is no
    // longer busy, and only after that are file and events checked.
    RunMessageLoopUntil([this] { return !assigner.IsBusy(); });
    EXPECT_LE(PatternStream::largestRead, SoundPadAssigner::copyChunkSize);
    // Follows from the limit above: with at most one chunk per slice, a million bytes need at
    // least this many slices. The division rounds down, so a shorter last chunk does not matter.
    EXPECT_GE(slices, 1000000 / SoundPadAssigner::copyChunkSize);
    EXPECT_EQ(PadFolder(1).getChildFile("pattern.raw").getSize(), 1000000);
    EXPECT_EQ(events.back(), 100 + State::Done);
}

TEST_F(Assigner, ImportRequestsWhileBusyOrWithoutAPadStartNothing)
{
    SoundPad(0);
    SoundPad(1);
    assigner.AssignFile(applause.getFullPathName()); // padIndex is -1
    EXPECT_TRUE(events.empty());

    assigner.padIndex.Set(0);
    assigner.AssignFile(applause.getFullPathName());
    // The first job has not run yet, so the assigner is busy. Choosing pad 1 now must not redirect
    // that job, and the refused request still resets padIndex.
    assigner.padIndex.Set(1);
    assigner.AssignStream(std::make_unique<PatternStream>(10), "x.raw");
    EXPECT_EQ(assigner.padIndex.Get(), -1);
    RunJob();
    EXPECT_EQ(events, (std::vector<int> { State::PrepareImport, 100 + State::Done }));
    EXPECT_EQ(bank.GetPad(0).soundPath.Get(), PadFolder(1).getChildFile("Applause.mp3").getFullPathName())
        << "the running job finishes for its own pad";
    EXPECT_FALSE(PadFolder(2).getChildFile("x.raw").exists());
}


// Both import helpers use this name, because Failures compares it with the name in the failure
// signal and with the path after the repaired import.
const juce::String padFileName = "Applause.mp3";

/** Imports Music/<padFileName> for pad 12 with AssignFile: a sound, or, failing, what spoil leaves there. */
void ImportUserFile(AssignerEnvironment& e, bool failing, void (*spoil)(const juce::File&))
{
    // The same path as the fixture's applause file, so spoil removes or overwrites a file that
    // already exists, and the good run replaces it with 300000 bytes.
    const juce::File src = e.folder["Music"].getChildFile(padFileName);
    if (failing)
    {
        src.getParentDirectory().createDirectory();
        spoil(src);
    }
    else
        WriteBytes(src, 300000);
    e.assigner.padIndex.Set(11);
    e.assigner.AssignFile(src.getFullPathName());
}

// A failAt of -1 gives a stream that reads to its end; any other value used here is a position
// inside the length, so the copy has begun when it fails.
void ImportPattern(AssignerEnvironment& e, juce::int64 length, juce::int64 failAt)
{
    e.assigner.padIndex.Set(11);
    e.assigner.AssignStream(std::make_unique<PatternStream>(length, failAt), padFileName);
}

// The lambdas capture nothing and reach the fixture through their argument. In the first row
// 5000000 bytes meet 4000000 free ones, and the repair offers 2 to the power of 40; the cast to
// int64 comes before the shift because a 32-bit int could not hold that.
const FailureRow failureRows[] = {
    { "NotEnoughSpace",
      [](AssignerEnvironment& e) { e.assigner.SetFreeSpaceFunction([](const juce::File&) { return juce::int64(4000000); }); },
      [](AssignerEnvironment& e, bool) { ImportPattern(e, 5000000, -1); },
      [](AssignerEnvironment& e) { e.assigner.SetFreeSpaceFunction([](const juce::File&) { return juce::int64(1) << 40; }); },
      SoundPadAssigner::NotEnoughSpace },
    { "OutputCannotOpen",
      // A plain file where the pad's Sound folder belongs.
      [](AssignerEnvironment& e) { WriteBytes(e.PadFolder(12), 1); },
      [](AssignerEnvironment& e, bool) { ImportPattern(e, 300000, -1); },
      [](AssignerEnvironment& e) { e.PadFolder(12).deleteFile(); },
      SoundPadAssigner::OutputFailed },
    { "ReadErrorMidCopy",
      [](AssignerEnvironment&) {},
      [](AssignerEnvironment& e, bool failing) { ImportPattern(e, 300000, failing ? 100000 : -1); },
      [](AssignerEnvironment&) {},
      -1 },
    { "ReadReturnsMinusOne",
      [](AssignerEnvironment&) {},
      [](AssignerEnvironment& e, bool failing) {
          e.assigner.padIndex.Set(11);
          // The extra true selects the stream's other way of failing, so this row covers a
          // different path from the one above.
          e.assigner.AssignStream(std::make_unique<PatternStream>(300000, failing ? 90000 : -1, true), padFileName);
      },
      [](AssignerEnvironment&) {},
      -1 },
    { "SourceDoesNotOpen",
      [](AssignerEnvironment&) {},
      [](AssignerEnvironment& e, bool failing) { ImportUserFile(e, failing, [](const juce::File& f) { f.deleteFile(); }); },
      [](AssignerEnvironment&) {},
      SoundPadAssigner::OutputFailed },
    { "NotPlayable",
      // Text under a sound file's name, as a file chooser lets through.
      [](AssignerEnvironment&) {},
      [](AssignerEnvironment& e, bool failing) {
          ImportUserFile(e, failing, [](const juce::File& f) { f.replaceWithText("not a sound\n"); });
      },
      [](AssignerEnvironment&) {},
      SoundPadAssigner::NotPlayable },
    { "EmptySoundRefused",
      // A sound file of no frames: it reads, and would leave the pad silent in place of its sound.
      [](AssignerEnvironment&) {},
      [](AssignerEnvironment& e, bool failing) {
          ImportUserFile(e, failing, [](const juce::File& f) { WriteEmptyWav(f); });
      },
      [](AssignerEnvironment&) {},
      SoundPadAssigner::NotPlayable },
};

// Runs each row twice. The failing import must leave the pad, its old file and the folder as they
// were; after the repair the same import must succeed, which shows that a failure leaves nothing
// behind to block the next job.
TEST_P(Assigner, Failures)
{
    const FailureRow& row = GetParam();
    auto& pad = SoundPad(11);
    // The old file sits in the pad's own folder, which a row may need for a plain file named Sound.
    const juce::String old = WriteBytes(sounds.getChildFile("12").getChildFile("old.wav"), 10).getFullPathName();
    pad.soundPath.Set(old);
    row.arrange(*this);
    // Listed after arrange, so that a file planted by the row, such as the plain file named Sound,
    // counts as already there.
    const auto before = FilesIn(sounds);

    std::vector<SoundPadAssigner::ErrorType> failures;
    sigslot::scoped_connection c = assigner.ImportFailed.connect(
        [&](SoundPadAssigner::ErrorType why, const juce::String& name) {
            failures.push_back(why);
            EXPECT_EQ(name, padFileName);
        });
    row.start(*this, true);
    RunJob();
    EXPECT_EQ(events, (std::vector<int> { State::PrepareImport, 100 + State::Failed }));
    // An assertion rather than an expectation, because failures[0] is read next.
    ASSERT_EQ(failures.size(), 1u) << "the failure is said once";
    if (row.errorType >= 0)
    {
        EXPECT_EQ(assigner.errorType.Get(), row.errorType);
        EXPECT_EQ(failures[0], row.errorType);
    }
    else
    {
        EXPECT_EQ(failures[0], SoundPadAssigner::CopyFailed);
    }
    EXPECT_EQ(pad.soundPath.Get(), old);
    EXPECT_TRUE(juce::File(old).existsAsFile());
    EXPECT_EQ(FilesIn(sounds), before) << "no new or partial file";
    EXPECT_EQ(assigner.padIndex.Get(), -1);

    row.repair(*this);
    events.clear();
    row.start(*this, false);
    RunJob();
    EXPECT_EQ(events, (std::vector<int> { State::PrepareImport, 100 + State::Done }));
    EXPECT_EQ(assigner.errorType.Get(), SoundPadAssigner::NoError);
    EXPECT_EQ(pad.soundPath.Get(), PadFolder(12).getChildFile(padFileName).getFullPathName());
    // Only the successful import deletes the old file; the failed one had to leave it.
    EXPECT_FALSE(juce::File(old).exists());
}

// The last argument turns the row's name into the test's name, as in
// Table/Assigner.Failures/NotPlayable.
INSTANTIATE_TEST_SUITE_P(Table, Assigner, ::testing::ValuesIn(failureRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Assigner, FailuresANameClimbingOutStaysInsideThePadFolder)
{
    SoundPad(11);
    assigner.padIndex.Set(11);
    assigner.AssignStream(std::make_unique<PatternStream>(1000), "../x.mp3");
    RunJob();
    const juce::String path = bank.GetPad(11).soundPath.Get();
    EXPECT_TRUE(juce::File(path).isAChildOf(PadFolder(12))) << path;
    // Counts the files of the whole sounds folder, so a copy written beside the pad folder would
    // be noticed too.
    EXPECT_EQ(FilesIn(sounds).size(), 1);

    // None of these leaves a usable file name, so the request is dropped before a job starts.
    // padIndex is set in every round because each refusal resets it.
    for (const char* refused : { "", ".", "..", "/" })
    {
        events.clear();
        assigner.padIndex.Set(11);
        assigner.AssignStream(std::make_unique<PatternStream>(10), refused);
        EXPECT_TRUE(events.empty()) << refused;
        EXPECT_EQ(assigner.padIndex.Get(), -1);
    }
}

// The pad moves on to its new copy, but the file it played before lies in Music, not under Sounds,
// so the import must leave it there.
TEST_F(Assigner, FailuresAnOldFileOutsideSoundsIsNotDeleted)
{
    auto& pad = SoundPad(11);
    const juce::File outside = WriteBytes(folder["Music"].getChildFile("mine.wav"), 100);
    pad.soundPath.Set(outside.getFullPathName());
    assigner.padIndex.Set(11);
    assigner.AssignStream(std::make_unique<PatternStream>(1000), "new.mp3");
    RunJob();
    EXPECT_EQ(pad.soundPath.Get(), PadFolder(12).getChildFile("new.mp3").getFullPathName());
    EXPECT_TRUE(outside.existsAsFile());
}

TEST_F(Assigner, DestinationFollowsPadModeAndDeviceMode)
{
    bank.GetPad(11).mode.Set(KadraPad::ModeType::Sound);
    bank.GetPad(12).mode.Set(KadraPad::ModeType::Mixer);
    // Gives the destination relative to the sounds folder. With device set, the file goes straight
    // into the numbered folder, without Sound or Censor.
    const auto path = [&](int pad, bool device) {
        return SoundPadAssigner::DestinationPath(bank, "a.mp3", pad, sounds, device).getRelativePathFrom(sounds);
    };
    EXPECT_EQ(path(11, false), "12/Sound/a.mp3");
    EXPECT_EQ(path(12, false), "13/Censor/a.mp3");
    EXPECT_EQ(path(11, true), "12/a.mp3");
    EXPECT_EQ(path(0, false), "1/a.mp3"); // an empty pad has no kind folder
    // Without a sounds folder the result is an empty File, not a path relative to somewhere else.
    EXPECT_EQ(SoundPadAssigner::DestinationPath(bank, "a.mp3", 1, juce::File(), false), juce::File());
}

// PrepareExport has put an Applause.mp3 in the target folder, so the first export takes "Applause
// (2).mp3" and the second, finding both, takes "(3)". That makes the three files counted at the
// end.
TEST_F(Assigner, ExportWritesUnderAFreeNameAndLeavesThePadAlone)
{
    PrepareExport();
    const juce::String padPath = bank.GetPad(4).soundPath.Get();
    Export();
    RunJob();
    EXPECT_TRUE(SameBytes(out.getChildFile("Applause (2).mp3"), juce::File(padPath)));
    EXPECT_EQ(events, (std::vector<int> { State::PrepareExport, 100 + State::Done }));

    bank.deviceUID.Set(BaseSessionInfo::UID { 3, 15 });
    events.clear();
    Export();
    RunJob();
    EXPECT_TRUE(SameBytes(out.getChildFile("Applause (3).mp3"), juce::File(padPath)));
    EXPECT_EQ(events, (std::vector<int> { State::PrepareExport, 100 + State::Done })) << "also for a device's pads";

    EXPECT_EQ(bank.GetPad(4).soundPath.Get(), padPath);
    EXPECT_TRUE(juce::File(padPath).existsAsFile());
    EXPECT_EQ(assigner.padIndex.Get(), -1);
    EXPECT_EQ(FilesIn(out).size(), 3);
}

TEST_F(Assigner, ExportACancelDuringTheCopyEndsWithSixAndNoFile)
{
    PrepareExport();
    // Makes the sound larger, so that the copy is still unfinished after its first chunk and there
    // is something to cancel.
    WriteBytes(juce::File(bank.GetPad(4).soundPath.Get()), 500000);
    Export();
    assigner.useTimeSlice(); // prepare
    assigner.useTimeSlice(); // first chunk
    // Cancel only asks for the stop; RunJob lets the job notice it, remove the partial file and
    // report Cancelling instead of Done.
    assigner.Cancel();
    RunJob();
    EXPECT_EQ(events, (std::vector<int> { State::PrepareExport, 100 + State::Cancelling }));
    EXPECT_EQ(FilesIn(out).size(), 1) << "only the file that was there";
}

TEST_F(Assigner, ExportAPadWithoutSoundExportsNothing)
{
    PrepareExport();
    bank.GetPad(4).soundPath.Set({});
    Export();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(assigner.padIndex.Get(), -1);
}

/** Collects what JUCE logs while installed. */
struct CapturingLogger : juce::Logger
{
    // JUCE does not take ownership of the logger, so the destructor must unregister it before the
    // object goes.
    CapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        // Messages can come from the worker thread as well as the test's own thread, so appending
        // needs the lock.
        const juce::ScopedLock lock(mutex);
        text << message << "\n";
    }
    juce::CriticalSection mutex;
    juce::String text;
};

// Uses a real worker thread, unlike the tests that step the job by hand. The inner block destroys
// the assigner in the middle of a copy of 100 MiB, and the checks after it look at what is left.
TEST_F(Assigner, ShutdownDuringALargeCopyStopsWithoutForceAndLeavesNoPartialFile)
{
    CapturingLogger logger;
    SoundPad(0);
    const juce::File padFolder = PadFolder(1);
    {
        SoundPadAssigner running(bank, nullptr, formats, sounds);
        running.Start();
        running.padIndex.Set(0);
        running.AssignStream(std::make_unique<PatternStream>(juce::int64(100) << 20), "big.raw");
        // Wait until the worker is copying (the real thread moves on by itself).
        ASSERT_TRUE(RunMessageLoopUntil([&] { return running.progress.Get() > 0.0; }));
        // Shows that a partial file exists at this point; without it, the empty folder below would
        // prove nothing.
        EXPECT_FALSE(FilesIn(padFolder).isEmpty());
    }
    // JUCE logs this text when a thread does not stop in time and is ended by force.
    EXPECT_FALSE(logger.text.contains("killing thread")) << logger.text;
    EXPECT_TRUE(FilesIn(padFolder).isEmpty());
    RunMessageLoopFor(20); // posted calls of the gone assigner are dropped
}

} // namespace
