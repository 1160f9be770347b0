#include "support/HangBound.h"
#include "support/SpawnArguments.h"
#include "RecordingTestSupport.h"

#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "audio/formats/UnfinishedWave.h"
#include "audio/streams/FileInputAudioStream.h"
#include "platform/files/FakeFiles.h"
#include "recording/MultiTrackRecorder.h"
#include "recording/PodcastsContent.h"
#include "support/AllocationCounter.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using plexo::test::stereoMixName;

namespace {

// A date text with both characters that cannot stand in a folder name.
class SlashColonDates final : public plexo::timetext::TimeTextPlatform
{
public:
    plexo::timetext::LocalDateTime ToLocal(std::int64_t) const override { return {}; }
    juce::String ShortDate(const plexo::timetext::LocalDateTime&) const override { return "12/31/26 at 10:15"; }
    juce::String ShortTime(const plexo::timetext::LocalDateTime&) const override { return "10:15"; }
};

constexpr double rate = 48000.0;
constexpr int block = 128;

class Recorder : public ::testing::Test
{
protected:
    Recorder()
    {
        recorder.wallClockMs = [] { return int64_t { 1767225600000 }; }; // 2026-01-01
        recorder.extension.Set(".wav");
        for (int i = 0; i < MultiTrackRecorder::numTracks; ++i)
        {
            auto& t = recorder.GetTrack(i);
            t.sampleRate.Set(rate);
            t.bufferSize.Set((uint64_t) block);
            t.numChannels.Set(2);
            t.name.Set("Track " + juce::String(i));
        }
    }

    /** Enables the tracks given, all others off. */
    void Enable(std::initializer_list<int> on)
    {
        for (int i = 0; i < MultiTrackRecorder::numTracks; ++i)
            recorder.GetTrack(i).enabled.Set(std::find(on.begin(), on.end(), i) != on.end());
    }

    int TotalChannels()
    {
        int c = 0;
        for (int i = 0; i < MultiTrackRecorder::numTracks; ++i)
            c += (int) recorder.GetTrack(i).numChannels.Get();
        return c;
    }

    /** Feeds n samples in blocks; channel k carries (k + 1) / 16. */
    void Feed(int64_t samples)
    {
        juce::AudioBuffer<float> b(TotalChannels(), block);
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill(b.getWritePointer(ch), (float) (ch + 1) / 16.0f, block);
        for (int64_t done = 0; done < samples; done += block)
            recorder.WriteBlock(b);
    }

    juce::Array<juce::File> Folders() const
    {
        return folder.Get().findChildFiles(juce::File::findDirectories, false);
    }

    plexo::test::ScopedStereoMixTranslation translation;
    plexo::timetext::FakeTimeText dates;
    plexo::timetext::ScopedTimeTextPlatform datesInUse { dates };
    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    juce::TimeSliceThread background { "test background" };
    MultiTrackRecorder recorder { background, formats.formats, folder.Get().getFullPathName() };
};

TEST_F(Recorder, SameDateTextNumbersTheFolders)
{
    Enable({ 7 });
    for (int i = 0; i < 3; ++i)
    {
        recorder.Start();
        recorder.Stop();
    }
    for (const char* name : { "01-01-26", "01-01-26-01", "01-01-26-02" })
        EXPECT_TRUE(folder[name].isDirectory()) << name;
    EXPECT_EQ(Folders().size(), 3);
}

TEST_F(Recorder, SlashAndColonBecomeDashes)
{
    SlashColonDates odd;
    plexo::timetext::ScopedTimeTextPlatform use(odd);
    Enable({ 7 });
    recorder.Start();
    EXPECT_EQ(recorder.GetCurrentFolder(), folder["12-31-26 at 10-15"].getFullPathName());
    recorder.Stop();
}

TEST_F(Recorder, StereoMp3MakesOneFile)
{
    Enable({ 7 });
    recorder.GetTrack(7).name.Set(juce::translate("STEREO_MIX_RECORDING_NAME"));
    recorder.extension.Set(".mp3");
    recorder.Start();
    ASSERT_EQ(recorder.state.Get(), MultiTrackRecorder::Recording);
    Feed(4800);
    recorder.Stop();
    const auto files = juce::File(recorder.GetCurrentFolder()).findChildFiles(juce::File::findFiles, false, "*");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].getFileName(), stereoMixName + ".mp3");
}

// A stopped recording keeps no markers file, MP3 or WAV, with markers or without: the file marks a
// recording that was never stopped, and a start repairs only those. A folder an earlier version stopped with
// its markers file beside MP3 tracks is visited once more and then left alone.
TEST_F(Recorder, MarkersSideFileGoesAtStop)
{
    const auto contents = [](const juce::File& dir) {
        std::map<juce::String, juce::MemoryBlock> bytes;
        for (const auto& f : dir.findChildFiles(juce::File::findFiles, false, "*"))
            f.loadFileAsData(bytes[f.getFileName()]);
        return bytes;
    };
    struct Case
    {
        const char* extension;
        int markers;
    };
    juce::File mp3Recording, waveRecording;
    for (const auto& c : { Case { ".mp3", 2 }, Case { ".wav", 2 }, Case { ".mp3", 0 } })
    {
        SCOPED_TRACE(testing::Message() << c.extension << " with " << c.markers << " markers");
        Enable({ 0, 7 });
        recorder.extension.Set(c.extension);
        recorder.Start();
        ASSERT_EQ(recorder.state.Get(), MultiTrackRecorder::Recording);
        const juce::File recording(recorder.GetCurrentFolder());
        EXPECT_TRUE(recording.getChildFile(plexo::markersFileName).existsAsFile()) << "there while it records";
        for (int m = 0; m < c.markers; ++m)
        {
            Feed(block * 20);
            recorder.AddMarker();
        }
        Feed(block * 20);
        recorder.Stop();
        EXPECT_FALSE(recording.getChildFile(plexo::markersFileName).exists());
        EXPECT_EQ(recording.findChildFiles(juce::File::findFiles, false, juce::String("*") + c.extension).size(), 2);

        // The next start finds nothing to repair and writes nothing.
        const auto before = contents(recording);
        EXPECT_FALSE(MultiTrackRecorder::RepairUnfinished(recording));
        EXPECT_TRUE(contents(recording) == before);
        if (c.markers > 0)
            (juce::String(c.extension) == ".mp3" ? mp3Recording : waveRecording) = recording;
    }

    // As an earlier version left an MP3 recording with markers: its markers file, and a finished WAV file
    // with markers beside the MP3 tracks.
    RecordingMarkers saved;
    saved.sampleRate = rate;
    saved.markers.resize(1);
    saved.markers[0].position = block * 20.0;
    ASSERT_TRUE(plexo::SaveMarkersFile(mp3Recording, saved));
    const auto wave = waveRecording.findChildFiles(juce::File::findFiles, false, "*.wav")[0];
    ASSERT_TRUE(wave.copyFileTo(mp3Recording.getChildFile("Guest.wav")));
    EXPECT_TRUE(MultiTrackRecorder::RepairUnfinished(mp3Recording)) << "visited once more";
    EXPECT_FALSE(mp3Recording.getChildFile(plexo::markersFileName).exists());
    RecordingMarkers read;
    ReadRecordingMarkers(juce::StringArray(mp3Recording.getChildFile("Guest.wav").getFullPathName()), read, formats.formats);
    ASSERT_EQ(read.markers.size(), 1u) << "the WAV file holds the markers of the file, written once more";
    EXPECT_EQ(read.markers[0].position, block * 20.0);
    const auto before = contents(mp3Recording);
    EXPECT_FALSE(MultiTrackRecorder::RepairUnfinished(mp3Recording)) << "and then left alone";
    EXPECT_TRUE(contents(mp3Recording) == before);
}

TEST_F(Recorder, BlockIsSplitByTrackChannels)
{
    const int counts[] = { 1, 2, 0, 2, 2, 2, 2, 2 };
    for (int i = 0; i < 8; ++i)
        recorder.GetTrack(i).numChannels.Set((uint64_t) counts[i]);
    Enable({ 0, 2, 3, 4, 5, 6, 7 }); // track 1 off: its two channels are still skipped
    recorder.Start();
    Feed(block * 4);
    recorder.Stop();
    const juce::File rec(recorder.GetCurrentFolder());
    EXPECT_FALSE(rec.getChildFile("Track 1.wav").exists());
    EXPECT_FALSE(rec.getChildFile("Track 2.wav").exists()); // enabled, but no channels: no file opens
    // Channel k of the block carries (k + 1) / 16; offsets 0, 1, 3, 3, 5, 7, 9, 11.
    const std::pair<int, std::vector<float>> expected[] = { { 0, { 1 } },      { 3, { 4, 5 } },  { 4, { 6, 7 } },
                                                            { 5, { 8, 9 } },   { 6, { 10, 11 } }, { 7, { 12, 13 } } };
    for (const auto& [track, values] : expected)
    {
        const auto data = plexo::test::ReadWav(rec.getChildFile("Track " + juce::String(track) + ".wav"));
        ASSERT_EQ(data.getNumChannels(), (int) values.size()) << track;
        ASSERT_EQ(data.getNumSamples(), block * 4) << track;
        for (int ch = 0; ch < data.getNumChannels(); ++ch)
            EXPECT_NEAR(data.getSample(ch, block * 2), values[(size_t) ch] / 16.0f, 1e-6) << track;
    }
}

TEST_F(Recorder, EqualMarkersMergeAndTheRestAreSorted)
{
    Enable({ 7 });
    recorder.Start();
    Feed(block * 10);
    recorder.AddMarker();
    recorder.AddMarker(); // same block: equal
    recorder.markers.markers.push_back({ 0, false, 100.0 }); // arrived out of order
    Feed(block * 10);
    recorder.AddMarker();
    const juce::String path = recorder.writers[7]->path.Get();
    recorder.Stop();

    ASSERT_EQ(recorder.markers.markers.size(), 3u);
    EXPECT_EQ(recorder.markers.markers[0].position, 100.0);
    EXPECT_EQ(recorder.markers.markers[1].position, block * 10.0);
    EXPECT_EQ(recorder.markers.markers[2].position, block * 20.0);

    RecordingMarkers read;
    read.sampleRate = rate;
    ReadRecordingMarkers(juce::StringArray(path), read, formats.formats);
    ASSERT_EQ(read.markers.size(), 3u);
    EXPECT_EQ(read.markers[1].position, block * 10.0);
}

// What a killed recording leaves is what reached the disk before it died: the audio up to the last header
// flush and the markers file. Copying the folder while the recording runs gives exactly that.
TEST_F(Recorder, MarkersAfterCrashAreReadFromTheMarkersFile)
{
    Enable({ 7 });
    recorder.Start();
    Feed(block * 10);
    recorder.AddMarker();
    Feed(block * 400);
    recorder.AddMarker();
    Feed(static_cast<int64_t>(rate)); // past the once-a-second header flush
    auto& writer = *recorder.writers[7];
    writer.useTimeSlice();
    recorder.FlushMarkers(); // the markers' thread has written its lines
    const juce::File track(writer.path.Get());

    const auto crashed = folder["crashed"];
    ASSERT_TRUE(track.getParentDirectory().copyDirectoryTo(crashed));
    const auto copy = crashed.getChildFile(track.getFileName());
    EXPECT_TRUE(crashed.getChildFile(plexo::markersFileName).existsAsFile());

    RecordingMarkers read;
    ReadRecordingMarkers(juce::StringArray(copy.getFullPathName()), read, formats.formats);
    EXPECT_EQ(read.sampleRate, rate);
    ASSERT_EQ(read.markers.size(), 2u);
    EXPECT_EQ(read.markers[0].position, block * 10.0);
    EXPECT_EQ(read.markers[1].position, block * 410.0);

    // A finished recording's cue points take precedence over the file.
    recorder.Stop();
    RecordingMarkers::Marker extra;
    extra.position = 5.0;
    RecordingMarkers three = read;
    three.markers.push_back(extra);
    ASSERT_TRUE(plexo::SaveMarkersFile(track.getParentDirectory(), three));
    ReadRecordingMarkers(juce::StringArray(track.getFullPathName()), read, formats.formats);
    EXPECT_EQ(read.markers.size(), 2u);
}

TEST_F(Recorder, MarkersAfterCrashSurviveAProcessKilledWhileRecording)
{
    // A forked child records with two markers and is killed outright: no destructor, no Stop, no flush.
    GTEST_FLAG_SET(death_test_style, "fast");
    Enable({ 7 });
    // The child runs on the forking thread alone and drives its writer itself. No other thread may run at the
    // fork: one that holds a C library lock then (the exit-handler list, say) leaves the child waiting on it.
    background.stopThread(2000);
    ASSERT_FALSE(background.isThreadRunning());
    EXPECT_EXIT(
        {
            recorder.Start();
            Feed(block * 10);
            recorder.AddMarker();
            Feed(block * 400);
            recorder.AddMarker();
            Feed(static_cast<int64_t>(rate)); // past the once-a-second header flush
            recorder.writers[7]->useTimeSlice();
            recorder.FlushMarkers(); // the lines the markers' thread writes within microseconds of a press
            std::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    const auto folders = Folders();
    ASSERT_EQ(folders.size(), 1);
    const auto tracks = folders[0].findChildFiles(juce::File::findFiles, false, "*.wav");
    ASSERT_EQ(tracks.size(), 1);
    const auto reader = plexo::CreateAudioReader(formats.formats, tracks[0]);
    ASSERT_NE(reader, nullptr) << "the killed recording's audio reads";
    EXPECT_GE(reader->lengthInSamples, block * 410);

    RecordingMarkers read;
    ReadRecordingMarkers(juce::StringArray(tracks[0].getFullPathName()), read, formats.formats);
    ASSERT_EQ(read.markers.size(), 2u);
    EXPECT_EQ(read.markers[0].position, block * 10.0);
    EXPECT_EQ(read.markers[1].position, block * 410.0);
}

TEST_F(Recorder, MarkersNeedARecordingAndAnEnabledTrack)
{
    Enable({ 7 });
    recorder.AddMarker();
    EXPECT_TRUE(recorder.markers.markers.empty());
    recorder.Start();
    Enable({});
    recorder.AddMarker();
    EXPECT_TRUE(recorder.markers.markers.empty());
    recorder.Stop();
}

TEST_F(Recorder, OutOfRangeIndexesGiveTheDefaultTrack)
{
    auto& a = recorder.GetTrack(8);
    auto& b = recorder.GetTrack(-1);
    EXPECT_EQ(&a, &b);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(&a, &recorder.GetTrack(i));
    a.enabled.Set(true);
    a.name.Set("nothing");
    Enable({ 7 });
    recorder.Start();
    recorder.Stop();
    EXPECT_EQ(juce::File(recorder.GetCurrentFolder()).getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST_F(Recorder, FolderThatCannotBeMadeFiresStartFailed)
{
    Enable({ 7 });
    int failures = 0;
    recorder.startFailed.connect([&] { ++failures; });
    // A plain file holding the date name: the folder cannot be created.
    ASSERT_TRUE(folder["01-01-26"].replaceWithText("in the way"));
    recorder.Start();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(recorder.state.Get(), MultiTrackRecorder::Stopped);
    EXPECT_FALSE(recorder.recording.load());
}

TEST_F(Recorder, NoTrackThatOpensFiresStartFailedAndRemovesTheFolder)
{
    Enable({ 7 });
    recorder.GetTrack(7).name.Set("/");
    int failures = 0;
    recorder.startFailed.connect([&] { ++failures; });
    recorder.Start();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(recorder.state.Get(), MultiTrackRecorder::Stopped);
    EXPECT_TRUE(Folders().isEmpty());
}

TEST_F(Recorder, MissingRecordingsFolderFiresStartFailed)
{
    MultiTrackRecorder elsewhere(background, formats.formats, folder["missing"].getFullPathName());
    elsewhere.GetTrack(7).enabled.Set(true);
    int failures = 0;
    elsewhere.startFailed.connect([&] { ++failures; });
    elsewhere.Start();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(elsewhere.state.Get(), MultiTrackRecorder::Stopped);
}

TEST_F(Recorder, TrackNamesStayInsideTheFolder)
{
    Enable({ 6, 7 });
    recorder.GetTrack(6).name.Set("../x");
    recorder.GetTrack(7).name.Set("Stereo: mix/..");
    recorder.Start();
    Feed(block);
    recorder.Stop();
    const juce::File rec(recorder.GetCurrentFolder());
    EXPECT_EQ(rec.getNumberOfChildFiles(juce::File::findFiles), 2);
    EXPECT_EQ(folder.Get().getNumberOfChildFiles(juce::File::findFiles), 0);
    EXPECT_FALSE(folder.Get().getParentDirectory().getChildFile("x.wav").exists());
    EXPECT_EQ(recorder.GetTrack(6).name.Get(), "../x"); // the display name is unchanged
}

TEST_F(Recorder, SecondStartIsIgnored)
{
    Enable({ 7 });
    recorder.Start();
    const juce::String first = recorder.GetCurrentFolder();
    const juce::String path = recorder.writers[7]->path.Get();
    recorder.Start();
    EXPECT_EQ(recorder.GetCurrentFolder(), first);
    EXPECT_EQ(recorder.writers[7]->path.Get(), path);
    EXPECT_EQ(Folders().size(), 1);
    recorder.Stop();
}

TEST_F(Recorder, StopResetsTheCountsAndStoppedStopSaysNothing)
{
    Enable({ 7 });
    int changes = 0;
    recorder.state.Changed.connect([&](const MultiTrackRecorder::RecordState&) { ++changes; });
    recorder.Start();
    Feed(block * 3);
    EXPECT_EQ(recorder.writers[7]->samplesSubmitted.load(), block * 3);
    recorder.Stop();
    EXPECT_EQ(recorder.writers[7]->samplesSubmitted.load(), 0);
    recorder.Stop();
    EXPECT_EQ(changes, 2);
}

TEST_F(Recorder, WriteBlockAllocatesNothing)
{
    Enable({ 0, 1, 2, 3, 4, 5, 6, 7 });
    recorder.Start();
    juce::AudioBuffer<float> b(TotalChannels(), block);
    b.clear();
    recorder.WriteBlock(b);
    PLEXO_EXPECT_NO_ALLOCATION(for (int i = 0; i < 100; ++i) recorder.WriteBlock(b));
    recorder.Stop();
}

// The writers' thread stalls (a slow disk) while 200,000 samples arrive: the queues overflow, yet every file
// ends at the samples fed and a marker taken after the overflow lands at the same place in each.
TEST_F(Recorder, OverrunKeepsTracksEqualAndMarkersInPlace)
{
    Enable({ 0, 1, 2, 3, 4, 5, 6, 7 });
    recorder.SetWritersStalled(true);
    recorder.Start();
    constexpr int64_t total = 200000 / block * block + block; // whole blocks past 200,000
    for (int64_t fed = 0; fed < total; fed += block)
    {
        if (fed == 144000)
            recorder.AddMarker();
        Feed(block);
        if (fed == 160000) // the disk catches up with track 3 only, for a moment
            recorder.writers[3]->useTimeSlice();
    }
    EXPECT_GT(recorder.GetDroppedSamples(0), 0);
    EXPECT_EQ(recorder.GetSamplesFed(), total);
    std::vector<juce::String> paths;
    for (auto& w : recorder.writers)
        paths.push_back(w->path.Get());
    recorder.Stop();
    recorder.SetWritersStalled(false);

    for (const auto& p : paths)
    {
        ASSERT_EQ(plexo::test::SoundFileLength(formats.formats, juce::File(p)), total) << p;
        RecordingMarkers read;
        read.sampleRate = rate;
        ReadRecordingMarkers(juce::StringArray(p), read, formats.formats);
        ASSERT_EQ(read.markers.size(), 1u) << p;
        EXPECT_EQ(read.markers[0].position, 144000.0) << p;
    }
    // Where track 3 caught up it holds audio again, after the silence that stands for its lost blocks;
    // track 0 never caught up.
    const auto caughtUp = plexo::test::ReadWav(juce::File(paths[3]));
    const auto stalled = plexo::test::ReadWav(juce::File(paths[0]));
    EXPECT_NEAR(caughtUp.getSample(0, 160000 + 2 * block), 7.0f / 16.0f, 1e-6);
    EXPECT_EQ(caughtUp.getSample(0, 150000), 0.0f);
    EXPECT_EQ(stalled.getSample(0, 160000 + 2 * block), 0.0f);
    EXPECT_NEAR(stalled.getSample(0, 1000), 1.0f / 16.0f, 1e-6);
}

// Run under ThreadSanitizer: the audio thread feeds blocks while the message thread starts, stops, marks and
// changes tracks.
TEST_F(Recorder, OverrunWriteBlockRacesNothing)
{
    Enable({ 0, 7 });
    std::atomic<bool> run { true };
    std::thread audio([&] {
        juce::AudioBuffer<float> b(16, block);
        b.clear();
        while (run.load())
            recorder.WriteBlock(b);
    });
    for (int i = 0; i < 20; ++i)
    {
        recorder.Start();
        recorder.AddMarker();
        recorder.GetTrack(3).enabled.Set(i % 2 == 0);
        recorder.GetTrack(1).numChannels.Set(i % 2 == 0 ? 1 : 2);
        recorder.AddMarker();
        recorder.Stop();
    }
    run.store(false);
    audio.join();
    EXPECT_EQ(recorder.state.Get(), MultiTrackRecorder::Stopped);
}

class TruncatedRecordingPlays : public Recorder
{
};

// Stop appends the markers after the audio; a copy that lost any of its last 150 bytes still plays all of its
// audio. Markers go with a damaged cue chunk, never the audio.
TEST_F(TruncatedRecordingPlays, LostTailBytesCostTheMarkersNotTheAudio)
{
    Enable({ 7 });
    recorder.Start();
    Feed(block * 100);
    recorder.AddMarker();
    Feed(block * 100);
    recorder.AddMarker();
    Feed(block * 100);
    const juce::File track(recorder.writers[7]->path.Get());
    recorder.Stop();
    const int64_t frames = block * 300;
    juce::MemoryBlock whole;
    ASSERT_TRUE(track.loadFileAsData(whole));
    const auto layout = plexo::CheckWaveStructure(track);
    ASSERT_TRUE(layout.sound);
    const auto markersBytes = static_cast<int64_t>(whole.getSize()) - layout.dataStart - layout.dataBytes;
    ASSERT_GT(markersBytes, 100); // cue points and labels for two markers

    for (int cut = 1; cut <= 150; cut += (cut < 12 ? 1 : 7))
    {
        SCOPED_TRACE("last " + std::to_string(cut) + " bytes lost");
        const auto copy = folder["cut"].getChildFile(juce::String(cut)).getChildFile(stereoMixName + ".wav");
        copy.getParentDirectory().createDirectory();
        ASSERT_TRUE(copy.replaceWithData(whole.getData(), whole.getSize() - (size_t) cut));
        const int64_t audioLost = std::max<int64_t>(0, cut - markersBytes);

        const auto reader = plexo::CreateAudioReader(formats.formats, copy);
        ASSERT_NE(reader, nullptr);
        const int64_t expected = frames - (audioLost + 5) / 6; // 24-bit stereo frames
        EXPECT_EQ(reader->lengthInSamples, expected);
        if (audioLost == 0) // sox counts the frames the header declares
        {
            EXPECT_EQ(plexo::test::SoxFrames(copy), reader->lengthInSamples);
        }
        juce::AudioBuffer<float> tail(2, 1);
        ASSERT_TRUE(reader->read(&tail, 0, 1, expected - 1, true, true));
        EXPECT_NE(tail.getSample(0, 0), 0.0f) << "the last frame plays";

        // The player's stream reads it as long, and the markers stay while their cue chunk is whole.
        FileInputAudioStream player(background, formats.formats, true);
        player.sampleRate.Set(rate);
        player.bufferSize.Set((uint64_t) block);
        player.paths.Set(juce::StringArray(copy.getFullPathName()));
        EXPECT_EQ(player.GetLength(), static_cast<uint64_t>(expected));
        RecordingMarkers read;
        ReadRecordingMarkers(juce::StringArray(copy.getFullPathName()), read, formats.formats);
        EXPECT_TRUE(read.markers.size() == 2 || read.markers.empty());
        if (cut <= 52) // the labels' list only: the cue points are whole
        {
            EXPECT_EQ(read.markers.size(), 2u);
        }
    }
}

/** Where the recorder child records; set by the test that starts it. */
const char* const crashFolderVariable = "PLEXO_TEST_CRASH_FOLDER";

// Not a test of its own: the child process of CrashedRecordingRepaired. It records three tracks into the
// folder the variable names, at about five times real time, with two markers, until it is killed.
TEST(RecorderChildProcess, DISABLED_RecordsUntilKilled)
{
    const char* where = std::getenv(crashFolderVariable);
    ASSERT_NE(where, nullptr);
    plexo::test::ScopedStereoMixTranslation translation;
    plexo::test::RecordingFormats formats;
    juce::TimeSliceThread background("child background");
    MultiTrackRecorder recorder(background, formats.formats, juce::String::fromUTF8(where));
    recorder.extension.Set(".wav");
    const int channels[] = { 1, 2, 2 };
    const int tracks[] = { 0, 4, 7 };
    for (int i = 0; i < MultiTrackRecorder::numTracks; ++i)
    {
        auto& t = recorder.GetTrack(i);
        t.sampleRate.Set(rate);
        t.bufferSize.Set((uint64_t) block);
        t.numChannels.Set(0);
    }
    for (int k = 0; k < 3; ++k)
    {
        auto& t = recorder.GetTrack(tracks[k]);
        t.numChannels.Set((uint64_t) channels[k]);
        t.name.Set(k == 2 ? stereoMixName : "Track " + juce::String(tracks[k]));
        t.enabled.Set(true);
    }
    recorder.Start();
    juce::AudioBuffer<float> b(5, block);
    const auto started = std::chrono::steady_clock::now();
    for (int64_t n = 0; std::chrono::steady_clock::now() - started < std::chrono::minutes(2); ++n)
    {
        for (int ch = 0; ch < 5; ++ch)
            for (int i = 0; i < block; ++i)
                b.setSample(ch, i, 0.5f * std::sin(0.001f * (float) (n * block + i) + (float) ch));
        recorder.WriteBlock(b);
        if (n == 100 || n == 700)
            recorder.AddMarker();
        std::this_thread::sleep_for(std::chrono::microseconds(block * 1000000 / 48000 / 5)); // the audio clock
    }
    std::_Exit(3); // never killed: the parent has gone
}

class CrashedRecordingRepaired : public Recorder
{
};

// A recorder process killed outright (SIGKILL, between two header flushes) leaves track files whose headers
// declare less audio than they hold. The next start (the library's scan, as the application builds it)
// makes every track read to the audio on disk, as sox and ffprobe read it too, with the markers in it.
TEST_F(CrashedRecordingRepaired, EveryTrackReadsToTheAudioOnDiskWithItsMarkers)
{
    const juce::String self = juce::File("/proc/self/exe").getLinkedTarget().getFullPathName();
    ASSERT_EQ(::setenv(crashFolderVariable, folder.Get().getFullPathName().toRawUTF8(), 1), 0);
    std::vector<std::string> args { self.toStdString(), "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=RecorderChildProcess.DISABLED_RecordsUntilKilled" };
    auto argv = plexo::test::NullTerminated(args);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ::unsetenv(crashFolderVariable);

    // Killed once both markers are down and every track holds over three seconds on disk: the headers then
    // have been flushed a few times, the last flush some way back.
    const auto tracksNow = [&] {
        const auto found = Folders();
        return found.size() == 1 ? found[0].findChildFiles(juce::File::findFiles, false, "*.wav") : juce::Array<juce::File>();
    };
    const auto enoughOnDisk = [&] {
        const auto files = tracksNow();
        if (files.size() != 3)
            return false;
        RecordingMarkers saved;
        if (!plexo::LoadMarkersFile(files[0].getParentDirectory(), saved) || saved.markers.size() != 2)
            return false;
        for (const auto& f : files)
            if (f.getSize() < (int64_t) (3.2 * rate * 6))
                return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + plexo::test::hangBound;
    while (!enoughOnDisk() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recorder child ended on its own";

    // The audio that reached the disk: every whole frame after the data chunk's header.
    const auto files = tracksNow();
    ASSERT_EQ(files.size(), 3);
    std::map<juce::String, int64_t> onDisk;
    int behind = 0; // tracks whose header declares less than the disk holds, as the kill left them
    for (const auto& f : files)
    {
        const auto layout = plexo::CheckWaveStructure(f);
        const auto reader = plexo::CreateAudioReader(formats.formats, f);
        ASSERT_TRUE(layout.sound && reader != nullptr) << f.getFileName();
        const int64_t frameBytes = reader->numChannels * reader->bitsPerSample / 8;
        onDisk[f.getFileName()] = (f.getSize() - layout.dataStart) / frameBytes;
        behind += reader->lengthInSamples < onDisk[f.getFileName()] ? 1 : 0;
    }
    EXPECT_GT(behind, 0) << "the kill came right after a flush of every track: nothing to repair";

    // The next start.
    {
        plexo::files::FakeFiles filesPlatform;
        plexo::files::ScopedFilesPlatform filesInUse { filesPlatform };
        Property<int32_t> counter { 1 };
        PodcastsContent library(formats.formats, counter, background, folder.Get());
        background.startThread();
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return !library.contents.isStillLoading(); }));
        library.changeListenerCallback(&library.contents);
        ASSERT_EQ(library.items.size(), 1u);
        EXPECT_NEAR(library.items[0].duration, onDisk[stereoMixName + ".wav"] / rate, 0.05);
        background.stopThread(2000);
    }

    const auto within50ms = static_cast<int64_t>(0.05 * rate);
    for (const auto& f : tracksNow())
    {
        SCOPED_TRACE(f.getFileName().toStdString());
        const auto reader = plexo::CreateAudioReader(formats.formats, f);
        ASSERT_NE(reader, nullptr);
        const int64_t disk = onDisk[f.getFileName()];
        EXPECT_LE(reader->lengthInSamples, disk);
        EXPECT_GE(reader->lengthInSamples, disk - within50ms);
        EXPECT_EQ(plexo::test::SoxFrames(f), reader->lengthInSamples);
        EXPECT_EQ(plexo::test::FfprobeFrames(f), reader->lengthInSamples);

        RecordingMarkers read;
        ReadRecordingMarkers(juce::StringArray(f.getFullPathName()), read, formats.formats);
        ASSERT_EQ(read.markers.size(), 2u);
        EXPECT_EQ(read.markers[0].position, 101.0 * block);
        EXPECT_EQ(read.markers[1].position, 701.0 * block);
        EXPECT_EQ(reader->metadataValues.getValue("NumCuePoints", ""), "2") << "the markers are in the file";
    }
    EXPECT_FALSE(folder.Get().findChildFiles(juce::File::findDirectories, false)[0]
                     .getChildFile(plexo::markersFileName).exists());

    // A second start finds nothing to repair and changes nothing.
    const auto before = tracksNow()[0].getSize();
    EXPECT_FALSE(MultiTrackRecorder::RepairUnfinished(tracksNow()[0].getParentDirectory()));
    EXPECT_EQ(tracksNow()[0].getSize(), before);
}

// ---------------------------------------------------------------------------------------------------------

/** A RIFF chunk's bytes: id, size, body and its pad byte. */
juce::MemoryBlock Chunk(const char* id, const juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    out.write(id, 4);
    out.writeInt(static_cast<int>(body.getSize()));
    out << body;
    if (body.getSize() % 2 != 0)
        out.writeByte(0);
    return out.getMemoryBlock();
}

juce::MemoryBlock Bytes(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}

juce::MemoryBlock Join(std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock all;
    for (const auto& p : parts)
        all.append(p.getData(), p.getSize());
    return all;
}

/** An ID3v2.4 tag, as taggers put into an "id3 " chunk: 1016 bytes (254 frames of 16-bit stereo). */
juce::MemoryBlock Id3Tag()
{
    juce::MemoryBlock tag(1016, true);
    const char header[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 7, 0x6E };
    tag.copyFrom(header, 0, sizeof(header));
    tag.copyFrom("TIT2\0\0\0\x05\0\0\x03Take", 10, 15);
    for (size_t i = 30; i < tag.getSize(); ++i)
        tag[i] = static_cast<char>((i * 131) % 251); // padding that no player reads as silence
    return tag;
}

class RepairKeepsOtherChunks : public Recorder
{
};

// A recording folder with a markers file is repaired at start. Only the data chunk's size is mended: whole
// chunks after the audio (a tag, an INFO list) stay where they are and never become audio; a torn chunk at
// the end goes; the program's own marker chunks are written again from the markers file.
TEST_F(RepairKeepsOtherChunks, OnlyTheDataSizeIsRepaired)
{
    constexpr int frames = 4800, frameBytes = 4;
    const auto info = Chunk("LIST", Join({ Bytes("INFO"), Chunk("IART", Bytes("Someone")) }));
    const char tornList[] = { 'L', 'I', 'S', 'T', 0x40, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'A', 'R', 'T' };
    const auto earlierCue = Chunk("cue ", juce::MemoryBlock(4 + 24, true));
    const auto earlierLabels = Chunk("LIST", Bytes("adtl"));
    const auto retired = [](juce::MemoryBlock c) {
        c.copyFrom("JUNK", 0, 4);
        return c;
    };
    struct Case
    {
        const char* name;
        juce::MemoryBlock after;    // what follows the audio in the file
        juce::MemoryBlock kept;     // what follows it after the repair, before the new markers
        int declaredFrames;         // what the header says the data chunk holds
    };
    const Case cases[] = {
        { "an id3 chunk", Chunk("id3 ", Id3Tag()), Chunk("id3 ", Id3Tag()), frames },
        { "a LIST of INFO", info, info, frames },
        { "a tag, then a LIST torn by the end of the file",
          Join({ Chunk("id3 ", Id3Tag()), juce::MemoryBlock(tornList, sizeof(tornList)) }), Chunk("id3 ", Id3Tag()), frames },
        { "earlier markers before an INFO list", Join({ earlierCue, earlierLabels, info }),
          Join({ retired(earlierCue), retired(earlierLabels), info }), frames },
        { "earlier markers at the end", Join({ info, earlierCue, earlierLabels }), info, frames },
        { "audio after the header's last flush", {}, {}, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto dir = folder[juce::String(c.name).replaceCharacters(" ,'", "___")];
        ASSERT_TRUE(dir.createDirectory());
        const auto track = dir.getChildFile(stereoMixName + ".wav");
        // The audio as sox writes it (RIFF, fmt, data), then the chunks after it.
        ASSERT_TRUE(plexo::test::ToolOutput({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", track.getFullPathName(),
                                              "synth", "0.1", "sine", "440", "vol", "0.5" })
                        .isEmpty());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(track.loadFileAsData(bytes));
        const auto layout = plexo::CheckWaveStructure(track);
        ASSERT_EQ(layout.Frames(), frames) << "sox wrote what the test expects";
        const auto dataEnd = static_cast<size_t>(layout.dataStart + frames * frameBytes);
        ASSERT_EQ(bytes.getSize(), dataEnd);
        bytes.append(c.after.getData(), c.after.getSize());
        const auto put32 = [&bytes](size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + (size_t) i] = static_cast<char>(v >> (8 * i));
        };
        put32(4, static_cast<std::uint32_t>(bytes.getSize() - 8));
        put32(static_cast<size_t>(layout.dataStart - 4), static_cast<std::uint32_t>(c.declaredFrames * frameBytes));
        ASSERT_TRUE(track.replaceWithData(bytes.getData(), bytes.getSize()));

        RecordingMarkers saved;
        saved.sampleRate = rate;
        saved.markers = { { 0, false, 1000.0 } };
        ASSERT_TRUE(plexo::SaveMarkersFile(dir, saved));
        EXPECT_TRUE(MultiTrackRecorder::RepairUnfinished(dir));

        // The audio is what it was (sox and ffprobe agree), and what followed it is there, untouched.
        const auto reader = plexo::CreateAudioReader(formats.formats, track);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->lengthInSamples, frames);
        EXPECT_EQ(plexo::test::SoxFrames(track), frames);
        EXPECT_EQ(plexo::test::FfprobeFrames(track), frames);
        juce::MemoryBlock repaired;
        ASSERT_TRUE(track.loadFileAsData(repaired));
        ASSERT_GE(repaired.getSize(), dataEnd + c.kept.getSize());
        const auto audioStart = static_cast<size_t>(layout.dataStart);
        EXPECT_EQ(std::memcmp(repaired.begin() + audioStart, bytes.begin() + audioStart, dataEnd - audioStart), 0)
            << "the audio is left as it was";
        EXPECT_EQ(std::memcmp(static_cast<const char*>(repaired.getData()) + dataEnd, c.kept.getData(), c.kept.getSize()), 0);

        // The markers went in once, after all that.
        RecordingMarkers read;
        ReadRecordingMarkers(juce::StringArray(track.getFullPathName()), read, formats.formats);
        ASSERT_EQ(read.markers.size(), 1u);
        EXPECT_EQ(read.markers[0].position, 1000.0);
        const auto after = plexo::CheckWaveStructure(track);
        EXPECT_TRUE(after.sound && after.hasCue);
        EXPECT_GE(after.cuePointsStart, static_cast<std::int64_t>(dataEnd + c.kept.getSize()));

        // A repaired file is a finished one: repairing it again changes nothing.
        EXPECT_TRUE(plexo::RepairUnfinishedWave(track, false));
        juce::MemoryBlock again;
        ASSERT_TRUE(track.loadFileAsData(again));
        EXPECT_TRUE(again == repaired);
    }
}

// What a crash left in a recording's markers file decides what the repair keeps and says: a file the
// recorder had not yet written holds nothing and simply goes; one it cannot read stays beside the tracks under
// a name of its own, and that is handed on once to be told.
TEST_F(Recorder, UnreadableMarkersFileIsKeptAndToldAnEmptyOneGoes)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool kept;
    };
    const Case cases[] = {
        { "empty", "", false },
        { "blank lines", "\n  \n\t\n", false },
        { "the rate alone", "rate 48000.000\n", false },
        { "not markers", "these are not markers\n12.5\n", true },
        { "a position no recording reaches", "rate 48000.000\n1e300\n", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto dir = folder[juce::String(c.name).replaceCharacter(' ', '_')];
        ASSERT_TRUE(dir.createDirectory());
        plexo::test::WriteWav(dir.getChildFile(stereoMixName + ".wav"), rate, 4800, 2);
        const auto markers = dir.getChildFile(plexo::markersFileName);
        ASSERT_TRUE(markers.replaceWithText(c.text, false, false, nullptr));
        juce::StringArray told;
        EXPECT_TRUE(MultiTrackRecorder::RepairUnfinished(dir, [&](const juce::String& text) { told.add(text); }));
        EXPECT_FALSE(markers.exists()) << "the recording is finished";
        const auto kept = dir.getChildFile("Markers not in the tracks.txt");
        EXPECT_EQ(kept.existsAsFile(), c.kept);
        if (c.kept)
        {
            EXPECT_EQ(kept.loadFileAsString(), juce::String(c.text)) << "kept as it was";
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].startsWith("\"" + kept.getFullPathName() + "\" keeps the markers")) << told[0];
        }
        else
        {
            EXPECT_TRUE(told.isEmpty()) << told.joinIntoString("\n");
        }
        EXPECT_FALSE(MultiTrackRecorder::RepairUnfinished(dir)) << "and then left alone";
    }
}

} // namespace
