// A recording made with MP3 compression as the recorder writes it: listed by the library, played by the file
// player and exported, like a WAV recording.

#include "RecordingTestSupport.h"

#include "audio/streams/FilePlayer.h"
#include "platform/files/FakeFiles.h"
#include "recording/AudioExporter.h"
#include "recording/MultiTrackRecorder.h"
#include "recording/PodcastsContent.h"
#include "support/MessageLoop.h"
#include "support/Mp3TableLies.h"
#include "support/TestAudioFiles.h"

#include <cmath>

namespace {

using plexo::test::stereoMixName;

class Mp3Recording : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;

    Mp3Recording() { scan.startThread(); }
    ~Mp3Recording() override { scan.stopThread(2000); }

    /** Records `seconds` of a 440 Hz tone on the stereo mix and one further track, as MP3. */
    juce::File Record(double seconds)
    {
        MultiTrackRecorder recorder { background, formats.formats, folder.Get().getFullPathName() };
        recorder.wallClockMs = [] { return int64_t { 1767225600000 }; };
        recorder.extension.Set(".mp3");
        for (int i = 0; i < MultiTrackRecorder::numTracks; ++i)
        {
            auto& t = recorder.GetTrack(i);
            t.sampleRate.Set(rate);
            t.bufferSize.Set((uint64_t) block);
            t.numChannels.Set(2);
            t.enabled.Set(i == 0 || i == 7);
            t.name.Set(i == 7 ? juce::translate("STEREO_MIX_RECORDING_NAME") : "Mic " + juce::String(i + 1));
        }
        recorder.Start();
        EXPECT_EQ(recorder.state.Get(), MultiTrackRecorder::Recording);

        juce::AudioBuffer<float> b(2 * MultiTrackRecorder::numTracks, block);
        int64_t n = 0;
        for (; n < (int64_t) (seconds * rate); n += block)
        {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < block; ++i)
                    b.setSample(ch, i, 0.25f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f
                                                         * (float) (n + i) / (float) rate));
            recorder.WriteBlock(b);
        }
        recorder.Stop();
        return juce::File(recorder.GetCurrentFolder());
    }

    void Rescan(PodcastsContent& library) { plexo::test::RescanLibrary(library); }

    plexo::test::ScopedStereoMixTranslation translation;
    plexo::files::FakeFiles files;
    plexo::files::ScopedFilesPlatform filesInUse { files };
    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    juce::TimeSliceThread background { "test background" };
    juce::TimeSliceThread scan { "test scan" };
    Property<int32_t> counter { 3 };
};

TEST_F(Mp3Recording, Mp3RecordingsListedPlayedAndExported)
{
    const auto recording = Record(1.0);
    const auto stereo = recording.getChildFile(stereoMixName + ".mp3");
    ASSERT_TRUE(stereo.existsAsFile());
    ASSERT_FALSE(recording.getChildFile(stereoMixName + ".wav").exists());

    // Listed, with its length, as a multitrack recording.
    PodcastsContent library(formats.formats, counter, scan, folder.Get());
    Rescan(library);
    ASSERT_EQ(library.items.size(), 1u);
    const auto item = library.items[0];
    EXPECT_EQ(item.path, stereo.getFullPathName());
    EXPECT_EQ(item.uid, 3);
    EXPECT_TRUE(item.multichannel);
    EXPECT_NEAR(item.duration, 1.0f, 0.1f);
    EXPECT_TRUE(recording.getChildFile("Meta.xml").existsAsFile());

    // Its Meta.xml is read back: still listed, same number.
    Rescan(library);
    ASSERT_EQ(library.items.size(), 1u);
    EXPECT_EQ(library.items[0].uid, 3);

    // Played: the file player opens it and renders the tone.
    {
        juce::TimeSliceThread readAhead { "test read-ahead" };
        FilePlayer player(readAhead, formats.formats, 0);
        player.sampleRate.Set(rate);
        player.bufferSize.Set(256);
        player.path.Set(item.path);
        EXPECT_NEAR((double) player.GetLength(), rate, rate * 0.1);
        player.Play();
        auto& stream = player.GetFileStream();
        juce::AudioBuffer<float> out(2, 256);
        float peak = 0.0f;
        for (int blockIndex = 0; blockIndex < 40; ++blockIndex)
        {
            for (int i = 0; i < 8 && !stream.endReached.load(); ++i)
                stream.useTimeSlice();
            out.clear();
            player.Render(out);
            peak = std::max(peak, out.getMagnitude(0, 0, 256));
        }
        EXPECT_GT(peak, 0.1f);
    }

    // Exported to WAV, with its whole length.
    AudioExporter exporter { scan, formats.formats };
    int result = -1;
    sigslot::scoped_connection done = exporter.finished.connect([&](AudioExporter::State s) { result = (int) s; });
    exporter.settings.Set({ ".wav", rate, 192, 24, 0 });
    const auto out = folder["export.wav"];
    exporter.Export({ { juce::StringArray(item.path), out.getFullPathName(), false } });
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, (int) AudioExporter::Done);
    EXPECT_NEAR((double) plexo::test::SoundFileLength(formats.formats, out), rate, rate * 0.1);
}

TEST_F(Mp3Recording, OnlyTheStereoMixOfAFolderIsListedAsMp3)
{
    // A folder the recorder did not make, whose Meta.xml names another MP3 file: not listed.
    const auto other = folder["other"];
    other.createDirectory();
    PodcastsContent::Item foreign;
    foreign.uid = 9;
    foreign.path = other.getChildFile("Interview.mp3").getFullPathName();
    foreign.Save(other.getChildFile("Meta.xml").getFullPathName());

    PodcastsContent library(formats.formats, counter, scan, folder.Get());
    Rescan(library);
    EXPECT_TRUE(library.items.empty());
    EXPECT_TRUE(other.getChildFile("Meta.xml").existsAsFile());
}

// An MP3 recording without the encoder's header frame, beside a sidecar whose evenly spaced entries chain from
// frame to frame and whose other entries are made up (more of them than the file has frames): listed, played
// and exported at its true length, not the sidecar's.
TEST_F(Mp3Recording, SidecarChainsItsFrames)
{
    struct Case
    {
        double seconds;
        double told; // the length the made-up table would give
    };
    for (const Case c : { Case { 12.0, 18.0 }, Case { 60.0, 115.2 } })
    {
        SCOPED_TRACE(juce::String(c.seconds) + " s");
        folder.Get().deleteRecursively();
        folder.Get().createDirectory();
        const auto recording = Record(0.2);
        const auto stereo = recording.getChildFile(stereoMixName + ".mp3");
        recording.getChildFile("Meta.xml").deleteFile(); // the library then reads the file for its length

        // The stereo mix: 44.1 kHz at 192 kbit/s, its header frame taken out.
        constexpr double fileRate = 44100.0;
        juce::MemoryBlock encoded;
        {
            talo::LAMEEncoderAudioFormat mp3;
            juce::StringPairArray noSidecar;
            noSidecar.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, "");
            std::unique_ptr<juce::AudioFormatWriter> w(
                mp3.createWriterFor(new juce::MemoryOutputStream(encoded, false), fileRate, 2, 16, noSidecar, 1));
            ASSERT_NE(w, nullptr);
            const int n = static_cast<int>(fileRate * c.seconds);
            juce::AudioBuffer<float> tone(2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    tone.setSample(ch, i, 0.25f * std::sin(0.0627f * static_cast<float>(i)));
            ASSERT_TRUE(w->writeFromAudioSampleBuffer(tone, 0, n));
        }
        const auto plain = plexo::test::WithoutHeaderFrame(encoded);
        ASSERT_TRUE(stereo.replaceWithData(plain.getData(), plain.getSize()));
        std::vector<std::uint32_t> frames;
        {
            juce::MemoryInputStream in(plain, false);
            BuildSeekTable(frames, in, false);
        }
        const auto trueLength = static_cast<juce::int64>(frames.size()) * 1152;
        ASSERT_NEAR(static_cast<double>(trueLength) / fileRate, c.seconds, 0.1);
        const auto entries = static_cast<size_t>(std::lround(c.told * fileRate / 1152.0));
        ASSERT_TRUE(plexo::mp3::WriteSeekTableFile(GetSeekTablePath(stereo), plexo::test::SampledEntriesChain(frames, entries)));

        PodcastsContent library(formats.formats, counter, scan, folder.Get());
        Rescan(library);
        ASSERT_EQ(library.items.size(), 1u);
        EXPECT_NEAR(library.items[0].duration, static_cast<double>(trueLength) / fileRate, 0.001) << "listed";

        {
            juce::TimeSliceThread readAhead { "test read-ahead" };
            FilePlayer player(readAhead, formats.formats, 0);
            player.sampleRate.Set(fileRate);
            player.bufferSize.Set(256);
            player.path.Set(stereo.getFullPathName());
            EXPECT_EQ(static_cast<juce::int64>(player.GetLength()), trueLength) << "played";
        }

        AudioExporter exporter { scan, formats.formats };
        int result = -1;
        sigslot::scoped_connection done = exporter.finished.connect([&](AudioExporter::State s) { result = (int) s; });
        exporter.settings.Set({ ".wav", fileRate, 192, 24, 0 });
        const auto out = folder["export.wav"];
        exporter.Export({ { juce::StringArray(stereo.getFullPathName()), out.getFullPathName(), false } });
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
        EXPECT_EQ(result, (int) AudioExporter::Done);
        EXPECT_EQ(plexo::test::SoundFileLength(formats.formats, out), trueLength) << "exported";
    }
}

/** Bytes this process has read through read calls so far (every thread), from /proc/self/io. */
juce::int64 ProcessBytesRead()
{
    const auto io = juce::File("/proc/self/io").loadFileAsString();
    return io.fromFirstOccurrenceOf("rchar:", false, false).trim().upToFirstOccurrenceOf("\n", false, false).getLargeIntValue();
}

class Mp3SearchBounded : public Mp3Recording
{
};

// A recording whose stereo mix holds its frames past the first-frame search's bound (256 MB of zeros before
// them, as a pre-allocated file would): the library's scan lists it without a length having read what the
// bound allows, not the file, and its export ends Failed saying which file cannot be read.
TEST_F(Mp3SearchBounded, LibraryScanAndExportReadWhatTheBoundAllows)
{
    const auto recording = Record(1.0);
    const auto stereo = recording.getChildFile(stereoMixName + ".mp3");
    ASSERT_TRUE(stereo.existsAsFile());
    recording.getChildFile("Meta.xml").deleteFile(); // the scan then reads the file for its length
    ASSERT_TRUE(plexo::test::PrefixFile(stereo, {}, 256ll << 20));

    const auto before = ProcessBytesRead();
    PodcastsContent library(formats.formats, counter, scan, folder.Get());
    Rescan(library);
    const auto read = ProcessBytesRead() - before;
    ASSERT_EQ(library.items.size(), 1u);
    EXPECT_EQ(library.items[0].duration, 0.0f);
    EXPECT_LT(read, 4 << 20) << "the scan read " << read << " bytes";

    AudioExporter exporter { scan, formats.formats };
    int result = -1;
    sigslot::scoped_connection done = exporter.finished.connect([&](AudioExporter::State s) { result = (int) s; });
    exporter.settings.Set({ ".wav", rate, 192, 24, -16 });
    const auto out = folder["export.wav"];
    exporter.Export({ { juce::StringArray(stereo.getFullPathName()), out.getFullPathName(), true } });
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, (int) AudioExporter::Failed);
    EXPECT_TRUE(exporter.failureReason.contains(stereoMixName + ".mp3")) << exporter.failureReason;
    EXPECT_FALSE(out.exists());
}

} // namespace
