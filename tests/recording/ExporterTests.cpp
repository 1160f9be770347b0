#include "RecordingTestSupport.h"

#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "recording/AudioExporter.h"
#include "recording/TruePeakMeter.h"
#include "support/MessageLoop.h"
#include "support/LoudnessMaterial.h"

#include <ebur128.h>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>

namespace {

using namespace plexo::test::loudness;
using State = AudioExporter::State;

/** An exporter on a thread that never runs: the test drives every client by hand. */
class Exporter : public ::testing::Test
{
protected:
    Exporter()
    {
        finishedConnection = exporter.finished.connect([this](State s) { result = (int) s; });
    }

    void Configure(const juce::String& ext, double rate = 48000.0, int kbps = 192, int bits = 24, int lufs = 0)
    {
        exporter.settings.Set({ ext, rate, kbps, bits, lufs });
    }

    /** Steps the export to its end, pumping readers and writers; returns the states seen after each step. */
    std::vector<int> Run(bool cancelInWriting = false)
    {
        std::vector<int> seen { exporter.state.load() };
        for (int guard = 0; guard < 100000; ++guard)
        {
            for (auto& job : exporter.jobs)
            {
                job->reader->useTimeSlice();
                if (job->writer != nullptr)
                    job->writer->useTimeSlice();
            }
            exporter.useTimeSlice();
            const int s = exporter.state.load();
            if (seen.empty() || seen.back() != s)
                seen.push_back(s);
            if (cancelInWriting && s == State::Writing)
                exporter.cancel.store(true);
            if (s == State::Idle)
                break;
        }
        EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
        return seen;
    }

    juce::File Source(const juce::String& name, int frames, int channels = 2)
    {
        return plexo::test::WriteWav(folder[name], 48000.0, frames, channels,
                                     [](int64_t i, int ch) { return 0.25f * std::sin(0.01f * (float) i + (float) ch); });
    }

    /** Appends markers (positions at 48 kHz) to a WAV file. */
    static void AddMarkers(const juce::File& file, std::vector<double> positions)
    {
        RecordingMarkers m;
        m.sampleRate = 48000.0;
        for (double p : positions)
            m.markers.push_back({ 0, false, p });
        WriteWaveMarkers(file.getFullPathName(), m);
    }

    /** The marker positions a file holds, at 48 kHz. */
    std::vector<double> MarkerPositions(const juce::File& file)
    {
        RecordingMarkers read;
        read.sampleRate = 48000.0;
        ReadRecordingMarkers(juce::StringArray(file.getFullPathName()), read, formats.formats);
        std::vector<double> positions;
        for (const auto& m : read.markers)
            positions.push_back(m.position);
        return positions;
    }

    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    juce::TimeSliceThread thread { "test export" };
    AudioExporter exporter { thread, formats.formats };
    int result = -1;
    sigslot::scoped_connection finishedConnection;
};

TEST(ExporterSettings, QualityOptionsAndEquality)
{
    const std::pair<AudioExporter::ExportSettings, int> cases[] = {
        { { ".mp3", 44100, 256, 24, 0 }, 2 }, { { ".mp3", 44100, 192, 24, 0 }, 1 },
        { { ".mp3", 44100, 320, 24, 0 }, 3 }, { { ".mp3", 44100, 160, 24, 0 }, 0 },
        { { ".wav", 44100, 320, 24, 0 }, 0 },
    };
    for (const auto& [s, q] : cases)
        EXPECT_EQ(AudioExporter::QualityOptionFor(s), q) << s.kbps;
    EXPECT_NE((AudioExporter::ExportSettings { ".wav", 48000, 0, 24, 0 }),
              (AudioExporter::ExportSettings { ".wav", 48000, 0, 24, -16 }));
}

TEST_F(Exporter, FreeNamesNeverOverwrite)
{
    const auto dest = [&](const char* n) { return folder[n].getFullPathName(); };
    folder["base.wav"].create();
    EXPECT_EQ(AudioExporter::OutputFileFor(dest("base.mp3"), ".wav").getFileName(), "base2.wav");
    folder["base2.wav"].create();
    EXPECT_EQ(AudioExporter::OutputFileFor(dest("base.mp3"), ".wav").getFileName(), "base3.wav");
    folder["Take1.wav"].create();
    EXPECT_EQ(AudioExporter::OutputFileFor(dest("Take1.wav"), ".wav").getFileName(), "Take1_2.wav");
    folder["Show (1).wav"].create();
    EXPECT_EQ(AudioExporter::OutputFileFor(dest("Show (1).wav"), ".wav").getFileName(), "Show (2).wav");
    EXPECT_EQ(AudioExporter::OutputFileFor("relative.wav", ".wav"), juce::File());
}

TEST_F(Exporter, Mp3ExportHasItsQualityAndNoSidecar)
{
    plexo::test::WriteWav(folder["in.wav"], 44100.0, 44100, 2);
    exporter.settings.Set({ ".mp3", 44100, 256, 24, 0 });
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    EXPECT_EQ(exporter.jobs[0]->writer->qualityOptionIndex.Get(), 2);
    Run();
    EXPECT_EQ(result, State::Done);
    EXPECT_TRUE(folder["out.mp3"].existsAsFile());
    EXPECT_FALSE(folder["out.mp3.rsk"].exists());
    EXPECT_FALSE(folder["out.rsk"].exists());
    EXPECT_EQ(folder.Get().getNumberOfChildFiles(juce::File::findFiles, "*.partial*"), 0);
    const auto length = plexo::test::SoundFileLength(formats.formats, folder["out.mp3"]);
    EXPECT_GE(length, 44100);
    EXPECT_LT(length, 44100 + 3 * 1152);
}

TEST_F(Exporter, PlainAndNormalisedStatesAndProgress)
{
    Source("in.wav", 100000);
    std::vector<double> progress;
    auto c = exporter.progress.Changed.connect([&](const double& p) { progress.push_back(p); });
    double atFinish = 0.0;
    auto f = exporter.finished.connect([&](State) { atFinish = exporter.progress.Get(); });

    Configure(".wav", 48000.0, 0, 32); // float to float: no loudness stage
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["plain.wav"].getFullPathName(), true } });
    EXPECT_EQ(Run(), (std::vector<int> { 1, 3, 4, 6, 0 }));
    EXPECT_EQ(exporter.totalSamples, 100000u);
    EXPECT_EQ(result, State::Done);
    ASSERT_GE(progress.size(), 3u);
    EXPECT_NEAR(atFinish, 1.0, 1e-9); // the updates add up to the whole
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(exporter.progress.Get(), 1.0);
    EXPECT_EQ(plexo::test::SoundFileLength(formats.formats, folder["plain.wav"]), 100000);

    result = -1;
    Configure(".wav", 48000.0, 0, 32, -16);
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["loud.wav"].getFullPathName(), true } });
    EXPECT_EQ(Run(), (std::vector<int> { 1, 2, 3, 4, 6, 0 }));
    EXPECT_EQ(exporter.totalSamples, 300000u); // measured, written and read back
    EXPECT_EQ(result, State::Done);
    EXPECT_EQ(plexo::test::SoundFileLength(formats.formats, folder["loud.wav"]), 100000);
}

TEST_F(Exporter, EmptyListEndsDone)
{
    Configure(".wav");
    exporter.Export({});
    EXPECT_EQ(Run(), (std::vector<int> { 1, 3, 4, 6, 0 }));
    EXPECT_EQ(result, State::Done);
}

TEST_F(Exporter, CancelInWritingLeavesNoFiles)
{
    Source("in.wav", 200000);
    Configure(".wav");
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    Run(true);
    EXPECT_EQ(result, State::Cancelled);
    EXPECT_EQ(folder.Get().getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles), 1);
    EXPECT_EQ(folder.Get().getNumberOfChildFiles(juce::File::findFiles), 1); // no hidden temporary either
    EXPECT_EQ(exporter.progress.Get(), 1.0);
}

TEST_F(Exporter, OutputThatCannotOpenFails)
{
    Source("in.wav", 1000);
    Configure(".wav");
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()),
                        folder["missing/out.wav"].getFullPathName(), false } });
    Run();
    EXPECT_EQ(result, State::Failed);
}

TEST_F(Exporter, SourceThatCannotOpenFailsWithoutOutput)
{
    Configure(".wav");
    exporter.Export({ { juce::StringArray(folder["nothing.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    Run();
    EXPECT_EQ(result, State::Failed);
    EXPECT_FALSE(folder["out.wav"].exists());
}

/** A WAV file of 16-bit words whose format chunk says they are floats (format 3). */
juce::File WriteFloatTaggedShorts(const juce::File& file, int frames)
{
    juce::MemoryOutputStream out;
    const auto chunk = [&](const char* id, std::uint32_t size) {
        out.write(id, 4);
        out.writeInt(static_cast<int>(size));
    };
    out.write("RIFF", 4);
    out.writeInt(4 + 8 + 16 + 8 + frames * 4);
    out.write("WAVE", 4);
    chunk("fmt ", 16);
    out.writeShort(3);           // IEEE float
    out.writeShort(2);           // stereo
    out.writeInt(48000);
    out.writeInt(48000 * 4);
    out.writeShort(4);           // block align: two 16-bit words
    out.writeShort(16);          // bits per sample
    chunk("data", static_cast<std::uint32_t>(frames * 4));
    for (int i = 0; i < frames * 2; ++i)
        out.writeShort(static_cast<short>(i % 2 == 0 ? 0x7F7F : -0x0080)); // read as floats: near 3.4e38, NaN
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

class ExportFailuresSaid : public Exporter
{
};

// An export that cannot be made ends Failed with the reason, and leaves no output behind.
TEST_F(ExportFailuresSaid, UnreadableSourcesFailWithTheReason)
{
    Source("good.wav", 4800);
    folder["folder.wav"].createDirectory();
    folder["empty.wav"].create();
    folder["text.wav"].replaceWithText("not a sound");
    folder["header-only.wav"].replaceWithData("RIFF\x24\0\0\0WAVEfmt ", 16);
    WriteFloatTaggedShorts(folder["float-shorts.wav"], 48000);
    struct Case
    {
        const char* name;
        juce::StringArray sources;
        const char* named; // the file the reason names
    };
    const Case cases[] = {
        { "missing", { folder["missing.wav"].getFullPathName() }, "missing.wav" },
        { "a folder", { folder["folder.wav"].getFullPathName() }, "folder.wav" },
        { "empty", { folder["empty.wav"].getFullPathName() }, "empty.wav" },
        { "not sound", { folder["text.wav"].getFullPathName() }, "text.wav" },
        { "header only", { folder["header-only.wav"].getFullPathName() }, "header-only.wav" },
        { "floats that are 16-bit words", { folder["float-shorts.wav"].getFullPathName() }, "float-shorts.wav" },
        { "second of two missing", { folder["good.wav"].getFullPathName(), folder["missing.wav"].getFullPathName() },
          "missing.wav" },
        { "relative path", { "good.wav" }, "good.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const juce::String ext : { ".wav", ".mp3" })
        {
            result = -1;
            Configure(ext, 48000.0, 192, 24, -16);
            exporter.Export({ { c.sources, folder["out" + ext].getFullPathName(), true } });
            Run();
            EXPECT_EQ(result, State::Failed) << ext;
            EXPECT_TRUE(exporter.failureReason.contains(c.named)) << ext << ": " << exporter.failureReason;
            EXPECT_FALSE(folder["out" + ext].exists()) << ext;
        }
    }
}

/** A 16-bit PCM WAV written byte by byte: any rate and channel count, and the data chunk before the format
    chunk when asked. */
juce::File WriteRawWav(const juce::File& file, std::uint32_t rate, std::uint16_t channels, std::uint32_t frames,
                       bool dataFirst = false)
{
    const std::uint32_t align = 2u * channels, dataBytes = frames * align;
    juce::MemoryOutputStream fmt, data;
    fmt.write("fmt ", 4);
    fmt.writeInt(16);
    fmt.writeShort(1);
    fmt.writeShort(static_cast<short>(channels));
    fmt.writeInt(static_cast<int>(rate));
    fmt.writeInt(static_cast<int>(rate * align));
    fmt.writeShort(static_cast<short>(align));
    fmt.writeShort(16);
    data.write("data", 4);
    data.writeInt(static_cast<int>(dataBytes));
    for (std::uint32_t i = 0; i < dataBytes / 2; ++i)
        data.writeShort(static_cast<short>((i * 37) % 8000));
    juce::MemoryOutputStream out;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(4 + fmt.getDataSize() + data.getDataSize()));
    out.write("WAVE", 4);
    out << (dataFirst ? data : fmt) << (dataFirst ? fmt : data);
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

// A source that opens but holds no sound the player plays (no frames it finds, a rate or a width it refuses)
// ends Failed with the reason and no output, never Done without a file; the library gives a file the length
// the player finds in it, so it lists none for those.
TEST_F(ExportFailuresSaid, EmptySourceFailsExport)
{
    struct Case
    {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint32_t frames;
        bool dataFirst;
        bool playable; // whether the player must find the frames (otherwise it may or may not)
    };
    const Case cases[] = {
        { "data chunk before the format chunk", 48000, 2, 48000, true, false },
        { "no frames", 48000, 2, 0, false, false },
        { "1 Hz", 1, 2, 48000, false, false },
        { "100 Hz", 100, 2, 48000, false, false },
        { "4 MHz", 4000000, 2, 48000, false, false },
        { "65,535 channels", 48000, 65535, 2, false, false },
        { "a good file", 48000, 2, 4800, false, true },
    };
    juce::TimeSliceThread scanThread("test scan");
    scanThread.startThread();
    plexo::test::ScopedStereoMixTranslation translation;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto source = WriteRawWav(folder["source.wav"], c.rate, c.channels, c.frames, c.dataFirst);

        FileInputAudioStream player(scanThread, formats.formats, false);
        player.paths.Set(juce::StringArray(source.getFullPathName()));
        const auto frames = player.totalLength.load();
        const double seconds = frames > 0 ? (double) frames / player.GetFileSampleRate() : 0.0;
        if (c.playable)
        {
            EXPECT_EQ(frames, c.frames);
        }
        else if (!c.dataFirst)
        {
            EXPECT_EQ(frames, 0u) << "the player plays no such file";
        }

        for (const juce::String ext : { ".wav", ".mp3" })
        {
            result = -1;
            Configure(ext, 48000.0, 192, 24, -16);
            const auto out = folder["out" + ext];
            exporter.Export({ { juce::StringArray(source.getFullPathName()), out.getFullPathName(), true } });
            Run();
            if (frames == 0)
            {
                EXPECT_EQ(result, State::Failed) << ext;
                EXPECT_TRUE(exporter.failureReason.contains("source.wav")) << ext << ": " << exporter.failureReason;
                EXPECT_FALSE(out.exists()) << ext;
            }
            else
            {
                EXPECT_EQ(result, State::Done) << ext;
                EXPECT_TRUE(out.existsAsFile()) << ext;
            }
            out.deleteFile();
        }

        // The library lists the file with the player's length.
        plexo::test::TempFolder recordings;
        recordings["r"].createDirectory();
        ASSERT_TRUE(source.copyFileTo(recordings["r"].getChildFile(plexo::test::stereoMixName + ".wav")));
        Property<int32_t> counter { 1 };
        PodcastsContent library(formats.formats, counter, scanThread, recordings.Get());
        plexo::test::RescanLibrary(library);
        ASSERT_EQ(library.items.size(), 1u);
        EXPECT_NEAR(library.items[0].duration, seconds, 1e-4);
    }
    scanThread.stopThread(2000);
}

// A 32-bit float source may hold NaN and infinities: what reaches the player and the export is finite, and
// a normalised export still lands on its target.
TEST_F(ExportFailuresSaid, NonFiniteFloatSamplesBecomeSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    plexo::test::WriteWav(folder["in.wav"], 48000.0, 15 * 48000, 2, [&](int64_t i, int ch) {
        if (i % 4801 == 7)
            return ch == 0 ? nan : (i % 2 == 0 ? inf : -inf);
        return 0.2f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 48000.0f);
    });
    Configure(".wav", 48000.0, 0, 32, -16);
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), true } });
    Run();
    ASSERT_EQ(result, State::Done);
    const auto data = plexo::test::ReadWav(folder["out.wav"]);
    ASSERT_EQ(data.getNumSamples(), 15 * 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < data.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(data.getSample(ch, i)) && std::abs(data.getSample(ch, i)) <= 1.0f) << ch << " " << i;
}

TEST_F(Exporter, FourChannelsBecomeStereo)
{
    plexo::test::WriteWav(folder["quad.wav"], 48000.0, 4800, 4, [](int64_t, int ch) { return 0.1f * (float) (ch + 1); });
    Configure(".wav");
    exporter.Export({ { juce::StringArray(folder["quad.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    Run();
    EXPECT_EQ(result, State::Done);
    const auto data = plexo::test::ReadWav(folder["out.wav"]);
    ASSERT_EQ(data.getNumChannels(), 2);
    EXPECT_EQ(data.getNumSamples(), 4800);
    // 4 (L R Ls Rs) -> 2: the stereo down-mix, each surround to its own side at 0.707, each side's shares
    // summing to 1.
    EXPECT_NEAR(data.getSample(0, 100), (0.1f + 0.70710678f * 0.3f) / 1.70710678f, 1e-4);
    EXPECT_NEAR(data.getSample(1, 100), (0.2f + 0.70710678f * 0.4f) / 1.70710678f, 1e-4);
}

TEST_F(Exporter, SourceWiderThanTheReaderTakesFails)
{
    const int wide = FileInputAudioStream::maxChannels + 1;
    plexo::test::WriteWav(folder["wide.wav"], 48000.0, 480, wide, [](int64_t, int) { return 0.1f; });
    Configure(".wav");
    exporter.Export({ { juce::StringArray(folder["wide.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    Run();
    EXPECT_EQ(result, State::Failed);
    EXPECT_FALSE(folder["out.wav"].exists());
}

TEST_F(Exporter, MarkersInRangeBecomeCuePoints)
{
    Source("in.wav", 48000);
    AddMarkers(folder["in.wav"], { 1000.0, 24000.0 });
    Configure(".wav");
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    Run();
    ASSERT_EQ(result, State::Done);
    EXPECT_EQ(MarkerPositions(folder["out.wav"]), (std::vector<double> { 1000.0, 24000.0 }));
}

TEST_F(Exporter, NameTakenMeanwhileMovesOn)
{
    Source("in.wav", 1000);
    Configure(".wav");
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    folder["out.wav"].replaceWithText("someone else's");
    Run();
    EXPECT_EQ(result, State::Done);
    EXPECT_EQ(folder["out.wav"].loadFileAsString(), "someone else's");
    EXPECT_EQ(plexo::test::SoundFileLength(formats.formats, folder["out2.wav"]), 1000);
}

// ---------------------------------------------------------------------------------------------------------

TEST(Loudness, Decisions)
{
    struct Case
    {
        bool normalise;
        int lufs;
        double integrated, truePeak, gain;
        bool limiter;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { true, -16, -22.3, -4.1, 6.3, true },   // pushes the peaks above -1 dBTP
        { true, -14, -30.0, -20.0, 16.0, false }, // stays below
        { true, -16, -16.0, 0.5, 0.0, true },     // at the target: no gain (the limiter is never run)
        { true, -16, -inf, -inf, 0.0, false },    // nothing passed the gates
        { true, -16, -inf, -0.1, -0.9, false },   // too short to measure: the peaks go under the ceiling
        { true, -16, -inf, -3.0, 0.0, false },    // already under it
        { true, 3, -20.0, -3.0, 0.0, false },     // a positive target never gives a gain
        { false, 0, 0.0, 2.5, -2.5, false },      // float protection
        { false, 0, 0.0, -0.5, 0.0, false },
    };
    for (const auto& c : cases)
    {
        const auto d = AudioExporter::Decide(c.normalise, c.lufs, c.integrated, c.truePeak);
        EXPECT_NEAR(d.gain, c.gain, 1e-9) << c.integrated;
        if (d.gain != 0.0)
        {
            EXPECT_EQ(d.limiter, c.limiter) << c.integrated;
        }
    }
}

// The meter measures exactly the block the writer gets: the reader has already bounded what the file holds.
TEST(Loudness, TheMeterMeasuresWhatIsWritten)
{
    auto* meter = AudioExporter::CreateMeter(1, 48000.0);
    ASSERT_NE(meter, nullptr);
    juce::AudioBuffer<float> b(1, 4800);
    juce::FloatVectorOperations::fill(b.getWritePointer(0), 12.0f, 4800);
    std::vector<float> scratch(4800);
    AudioExporter::FeedMeter(meter, b, 4800, scratch.data());
    double peak = -1.0;
    ebur128_sample_peak(meter, 0, &peak);
    EXPECT_EQ(peak, 12.0);
    ebur128_destroy(&meter);
    EXPECT_EQ(AudioExporter::CreateMeter(2, 3000000.0), nullptr);
    EXPECT_EQ(AudioExporter::CreateMeter(0, 48000.0), nullptr);
}

TEST_F(Exporter, LoudnessFloatSourceIsBroughtUnderFullScale)
{
    const float amp = std::pow(10.0f, 2.5f / 20.0f);
    plexo::test::WriteWav(folder["hot.wav"], 48000.0, 48000, 2,
                          [amp](int64_t i, int) { return amp * std::sin(2.0f * 3.14159265f * 100.0f * (float) i / 48000.0f); });
    Configure(".wav", 48000.0, 0, 24, 0);
    exporter.Export({ { juce::StringArray(folder["hot.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    ASSERT_NE(exporter.jobs[0]->loudness, nullptr);
    EXPECT_EQ(Run(), (std::vector<int> { 1, 2, 3, 4, 6, 0 }));
    const auto data = plexo::test::ReadWav(folder["out.wav"]);
    EXPECT_NEAR(data.getMagnitude(0, 0, data.getNumSamples()), 1.0f, 0.01f);

    result = -1;
    Configure(".wav", 48000.0, 0, 32, 0);
    exporter.Export({ { juce::StringArray(folder["hot.wav"].getFullPathName()), folder["f32.wav"].getFullPathName(), false } });
    EXPECT_EQ(exporter.jobs[0]->loudness, nullptr);
    Run();
}

TEST_F(Exporter, LoudnessHugeSamplesAreWrittenScaled)
{
    plexo::test::WriteWav(folder["in.wav"], 48000.0, 48000, 1, [](int64_t i, int) {
        return i == 24000 ? 12.0f : 0.05f * std::sin(0.05f * (float) i);
    });
    Configure(".wav", 48000.0, 0, 32, -20);
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), true } });
    Run();
    const auto* l = exporter.jobs.empty() ? nullptr : exporter.jobs[0]->loudness.get();
    (void) l;
    const auto data = plexo::test::ReadWav(folder["out.wav"]);
    ASSERT_EQ(data.getNumSamples(), 48000);
    // The 12.0 sample was read as +20 dBFS and measured with the rest: it went through the limiter instead of
    // setting the gain, so the quiet sine still got louder.
    EXPECT_GT(data.getMagnitude(0, 1000, 10000), 0.05f);
}

// The output of a normalised export measures at the target and lines up with its source sample for sample.
// The peaks that need the limiter are overs beyond full scale, which it must hold at any gain: a quiet tone
// ridden down by 13 dB around clicks inside full scale is not its source any more, and is named, not written.
TEST_F(Exporter, LoudnessOutputMeetsTheTargetAligned)
{
    plexo::test::WriteWav(folder["in.wav"], 48000.0, 480000, 2, [](int64_t i, int) {
        const float click = (i % 48000) == 40000 ? 1.5f : 0.0f; // overs that need the limiter
        return 0.05f * std::sin(2.0f * 3.14159265f * 997.0f * (float) i / 48000.0f) + click;
    });
    Configure(".wav", 48000.0, 0, 32, -16);
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["out.wav"].getFullPathName(), true } });
    Run();
    ASSERT_EQ(result, State::Done);

    const auto in = plexo::test::ReadWav(folder["in.wav"]);
    const auto out = plexo::test::ReadWav(folder["out.wav"]);
    ASSERT_EQ(out.getNumSamples(), in.getNumSamples());

    auto* meter = AudioExporter::CreateMeter(2, 48000.0);
    std::vector<float> scratch(2 * 32768);
    for (int s = 0; s < out.getNumSamples(); s += 32768)
    {
        const int n = std::min(32768, out.getNumSamples() - s);
        const juce::AudioBuffer<float> part(const_cast<float* const*>(out.getArrayOfReadPointers()), 2, s, n);
        AudioExporter::FeedMeter(meter, part, n, scratch.data());
    }
    double lufs = 0.0;
    ebur128_loudness_global(meter, &lufs);
    ebur128_destroy(&meter);
    EXPECT_NEAR(lufs, -16.0, 0.5);

    // Before the first click the limiter does nothing: out = in x gain, at the same index.
    const float ratio = out.getSample(0, 1000) / in.getSample(0, 1000);
    EXPECT_GT(ratio, 1.5f);
    for (int s : { 100, 1001, 20000, 39000 })
        EXPECT_NEAR(out.getSample(0, s), in.getSample(0, s) * ratio, 1e-3) << s;
}


// Test material for the loudness targets: 15 s of 48 kHz stereo.
enum class Material
{
    PinkNoise,
    SpeechBursts,
    Transients,
    WhiteNoise // full band, loud enough at its target for the limiter to hold its peaks throughout
};


juce::File WriteMaterial(const juce::File& file, Material kind)
{
    constexpr int rate = 48000, frames = 15 * rate;
    std::vector<PinkNoise> noise { PinkNoise(7), PinkNoise(11) };
    juce::Random random(3);
    std::vector<float> envelope((size_t) frames, 1.0f);
    if (kind == Material::SpeechBursts)
    {
        // Syllables of 120-300 ms at varying levels, in phrases with half-second to one-second pauses.
        std::fill(envelope.begin(), envelope.end(), 0.0f);
        int at = 0;
        while (at < frames)
        {
            for (int syllable = 0; syllable < 6 && at < frames; ++syllable)
            {
                const int length = rate * (120 + random.nextInt(180)) / 1000;
                const float level = 0.3f + 0.7f * random.nextFloat();
                for (int i = 0; i < length && at + i < frames; ++i)
                    envelope[(size_t) (at + i)] = level * std::sin(juce::MathConstants<float>::pi * (float) i / (float) length);
                at += length + rate * random.nextInt(60) / 1000;
            }
            at += rate / 2 + random.nextInt(rate / 2);
        }
    }
    return plexo::test::WriteWav(file, rate, frames, 2, [&, kind](int64_t i, int ch) {
        const float pink = noise[(size_t) ch].Next();
        switch (kind)
        {
        case Material::PinkNoise: return pink * 0.5f;
        case Material::WhiteNoise:
        {
            float sum = 0.0f; // near-Gaussian: four uniform draws
            for (int k = 0; k < 4; ++k)
                sum += random.nextFloat() - 0.5f;
            return 0.25f * sum;
        }
        case Material::SpeechBursts: return pink * 2.0f * envelope[(size_t) i];
        case Material::Transients:
        {
            // A quiet bed with a decaying 1.5 kHz hit every 250 ms that peaks near full scale.
            const float t = (float) (i % 12000) / (float) rate;
            const float hit = 0.95f * std::exp(-t / 0.02f) * std::sin(2.0f * juce::MathConstants<float>::pi * 1500.0f * t);
            return pink * 0.3f + hit;
        }
        }
        return 0.0f;
    });
}

/** The true peak (dBTP) sox reads at 8x upsampling, or +inf when it cannot read the file. */
double SoxTruePeak(const juce::File& file)
{
    const auto sox = plexo::test::RunTool({ "sox", file.getFullPathName(), "-n", "rate", "-v", "384000", "stats" });
    if (!sox.succeeded)
        return std::numeric_limits<double>::infinity();
    const auto text = sox.Text();
    const auto line = text.fromFirstOccurrenceOf("Pk lev dB", false, false).upToFirstOccurrenceOf("\n", false, false);
    return line.trim().isEmpty() ? std::numeric_limits<double>::infinity()
                                 : line.trim().upToFirstOccurrenceOf(" ", false, false).getDoubleValue();
}

/** Reads a sound file through the formats in blocks, giving each (with its reader) to `use`; the channel
    count, or 0 when no format reads it. */
int ForEachBlock(juce::AudioFormatManager& formats, const juce::File& file,
                 const std::function<void(const juce::AudioFormatReader&, const juce::AudioBuffer<float>&, int)>& use)
{
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return 0;
    const int c = static_cast<int>(reader->numChannels);
    juce::AudioBuffer<float> block(c, 8192);
    for (juce::int64 at = 0; at < reader->lengthInSamples; at += 8192)
    {
        const int n = static_cast<int>(juce::jmin<juce::int64>(8192, reader->lengthInSamples - at));
        reader->read(&block, 0, n, at, true, true);
        use(*reader, block, n);
    }
    return c;
}

/** The true peak (dBTP) libebur128 reads from a file the exporter wrote. */
double LibebuTruePeak(juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(nullptr, [](ebur128_state* m) { ebur128_destroy(&m); });
    std::vector<float> interleaved;
    const int c = ForEachBlock(formats, file, [&](const juce::AudioFormatReader& reader, const juce::AudioBuffer<float>& block, int n) {
        const int channels = block.getNumChannels();
        if (meter == nullptr)
            meter.reset(ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(reader.sampleRate),
                                     EBUR128_MODE_TRUE_PEAK));
        interleaved.resize(static_cast<size_t>(n * channels));
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                interleaved[static_cast<size_t>(i * channels + ch)] = block.getSample(ch, i);
        ebur128_add_frames_float(meter.get(), interleaved.data(), static_cast<size_t>(n));
    });
    double peak = 0.0;
    for (int ch = 0; ch < c && meter != nullptr; ++ch)
    {
        double p = 0.0;
        ebur128_true_peak(meter.get(), static_cast<unsigned>(ch), &p);
        peak = std::max(peak, p);
    }
    return c == 0 ? std::numeric_limits<double>::infinity() : 20.0 * std::log10(peak);
}

/** The true peak (dBTP) this program reads from a file: its own upsampler over what the formats decode. */
double OurTruePeak(juce::AudioFormatManager& formats, const juce::File& file)
{
    std::unique_ptr<plexo::TruePeakMeter> meter;
    const int c = ForEachBlock(formats, file, [&](const juce::AudioFormatReader&, const juce::AudioBuffer<float>& block, int n) {
        if (meter == nullptr)
            meter = std::make_unique<plexo::TruePeakMeter>(block.getNumChannels());
        meter->Add(block, n);
    });
    return c == 0 || meter == nullptr ? std::numeric_limits<double>::infinity() : meter->PeakDb();
}

struct LoudnessCase
{
    Material material;
    const char* name;
    int lufs;
    double rate = 48000.0; // of the exports
    int kbps = 192;        // of the MP3 export
};

/** One material at one target per test (both formats), so that each case is a test of its own: the exports
    and the three meters take seconds of CPU each, and on a loaded machine all of them in one test came near
    the test's time limit. */
class LoudnessTargets : public Exporter, public ::testing::WithParamInterface<LoudnessCase>
{
};

// Every target here can be reached under the ceiling; the transients need the limiter at each of them.
TEST_P(LoudnessTargets, ExportsLandOnTheTargetUnderTheCeiling)
{
    const auto& [kind, name, lufs, rate, kbps] = GetParam();
    const auto source = WriteMaterial(folder[juce::String(name) + ".wav"], kind);
    for (const juce::String ext : { ".wav", ".mp3" })
    {
        SCOPED_TRACE(juce::String(name) + " at " + juce::String(lufs) + " LUFS to " + ext + " at " + juce::String(rate));
        result = -1;
        Configure(ext, rate, kbps, 24, lufs);
        const auto dest = folder[juce::String(name) + juce::String(-lufs) + ext];
        exporter.Export({ { juce::StringArray(source.getFullPathName()), dest.getFullPathName(), true } });
        Run();
        ASSERT_EQ(result, State::Done);
        const auto m = MeasureWithFfmpeg(dest);
        ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure " << dest.getFullPathName();
        EXPECT_NEAR(m.integrated, lufs, 0.5);
        EXPECT_LE(m.truePeak, AudioExporter::ceilingDbtp);
        // The ceiling holds by the other common meters too: sox at 8x, libebur128 and this program's.
        if (ext == ".wav")
        {
            EXPECT_LE(SoxTruePeak(dest), AudioExporter::ceilingDbtp);
        }
        const double libebur = LibebuTruePeak(formats.formats, dest), ours = OurTruePeak(formats.formats, dest);
        std::printf("[ true peak ] %s at %d LUFS to %s at %.1f kHz, %d kbit/s: %.2f LUFS; ffmpeg %.1f, libebur128 %.2f, ours %.2f dBTP\n",
                    name, lufs, ext.toRawUTF8(), rate / 1000.0, kbps, m.integrated, m.truePeak, libebur, ours);
        EXPECT_LE(libebur, AudioExporter::ceilingDbtp);
        EXPECT_LE(ours, AudioExporter::ceilingDbtp);
    }
}

const LoudnessCase loudnessCases[] = {
    { Material::PinkNoise, "pink", -14 },        { Material::PinkNoise, "pink", -16 },
    { Material::PinkNoise, "pink", -23 },        { Material::SpeechBursts, "speech", -14 },
    { Material::SpeechBursts, "speech", -16 },   { Material::SpeechBursts, "speech", -23 },
    { Material::Transients, "transients", -14 }, { Material::Transients, "transients", -16 },
    { Material::Transients, "transients", -23 },
    { Material::WhiteNoise, "white", -9, 44100.0, 128 },
};

INSTANTIATE_TEST_SUITE_P(Targets, LoudnessTargets, ::testing::ValuesIn(loudnessCases),
                         [](const ::testing::TestParamInfo<LoudnessCase>& info) {
                             return std::string(info.param.name) + "_" + std::to_string(-info.param.lufs);
                         });


// ---------------------------------------------------------------------------------------------------------


struct RewriteCase
{
    const char* name;
    std::function<juce::File(const juce::File&)> make;
    int lufs;
    bool readHigh = false; // the first read-back reads a LU high, as when the trial misjudged the codec
};

class RewrittenExportsKeepTheirTarget : public Exporter
{
protected:
    /** The export's folder, listed: what an export leaves beside its sources. */
    juce::StringArray Listing()
    {
        juce::StringArray names;
        for (const auto& f : folder.Get().findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            names.add(f.getRelativePathFrom(folder.Get()));
        names.sort(false);
        return names;
    }
};

// An MP3 whose read-back is over the ceiling is written again, lower, and measured again: every export that
// ends Done is at its target (within half a LU) and under the ceiling by ffmpeg's meters; one that cannot be
// brought there fails, saying why, and leaves nothing.
TEST_F(RewrittenExportsKeepTheirTarget, ByFfmpegsMeters)
{
    const RewriteCase cases[] = {
        // At -16: -14 asks the limiter for more than the 12 dB beyond the plain gain it may add.
        { "bursts, 60 s", [](const juce::File& f) { return WriteBursts(f, 60.0); }, -16 },
        { "bursts, 5 s", [](const juce::File& f) { return WriteBursts(f, 5.0); }, -16 },
        { "transients", [](const juce::File& f) { return WriteMaterial(f, Material::Transients); }, -14, true },
        { "white noise", [](const juce::File& f) { return WriteMaterial(f, Material::WhiteNoise); }, -9, true },
        { "one click in silence",
          [](const juce::File& f) {
              return plexo::test::WriteWav(f, 48000.0, 5 * 48000, 2, [](int64_t i, int) { return i == 48000 ? 0.9f : 0.0f; });
          },
          -14 },
    };
    struct Format
    {
        double rate;
        int kbps;
    };
    int done = 0, doneRewritten = 0;
    for (const auto& c : cases)
    {
        const auto source = c.make(folder["source.wav"]);
        for (const Format format : { Format { 44100.0, 128 }, Format { 48000.0, 320 } })
        {
            SCOPED_TRACE(juce::String(c.name) + " at " + juce::String(c.lufs) + " LUFS to MP3 at "
                         + juce::String(format.rate) + " Hz, " + juce::String(format.kbps) + " kbit/s");
            const auto before = Listing();
            result = -1;
            Configure(".mp3", format.rate, format.kbps, 24, c.lufs);
            const auto dest = folder["out.mp3"];
            exporter.readBackForTests = nullptr;
            if (c.readHigh)
                exporter.readBackForTests = [k = 0](double&, double& loudness) mutable {
                    if (k++ == 0)
                        loudness += 1.0;
                };
            exporter.Export({ { juce::StringArray(source.getFullPathName()), dest.getFullPathName(), true } });
            ASSERT_EQ(exporter.jobs.size(), 1u);
            auto* job = exporter.jobs[0].get();
            int rewrites = 0;
            std::vector<int> states;
            for (int guard = 0; guard < 1000000 && exporter.state.load() != State::Idle; ++guard)
            {
                job->reader->useTimeSlice();
                if (job->writer != nullptr)
                    job->writer->useTimeSlice();
                exporter.useTimeSlice();
                rewrites = std::max(rewrites, job->rewrites);
            }
            const auto& l = *job->loudness; // what the passes decided, before the final step frees the job
            const double integrated = l.integrated, truePeak = l.truePeak, gain = l.gain, cut = job->ceilingCut,
                         miss = l.bestMiss;
            ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
            if (result == State::Failed)
            {
                std::printf("[ rewrites  ] %s to %.1f kHz %d kbit/s (%.2f LUFS, %.2f dBTP, gain %.2f dB, ceiling "
                            "cut %.2f dB, %.2f LU short): failed after %d rewrites: %s\n",
                            c.name, format.rate / 1000.0, format.kbps, integrated, truePeak, gain, cut, miss, rewrites,
                            exporter.failureReason.toRawUTF8());
                EXPECT_TRUE(exporter.failureReason.contains(juce::String(c.lufs) + " LUFS")) << exporter.failureReason;
                EXPECT_EQ(Listing(), before) << "a failed export leaves nothing";
                continue;
            }
            ASSERT_EQ(result, State::Done);
            ++done;
            doneRewritten += rewrites > 0 ? 1 : 0;
            const auto m = MeasureWithFfmpeg(dest);
            ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure " << dest.getFullPathName();
            std::printf("[ rewrites  ] %s to %.1f kHz %d kbit/s (%.2f LUFS, %.2f dBTP, gain %.2f dB, ceiling cut "
                        "%.2f dB): %d rewrites; ffmpeg %.2f LUFS, %.2f dBTP\n",
                        c.name, format.rate / 1000.0, format.kbps, integrated, truePeak, gain, cut, rewrites,
                        m.integrated, m.truePeak);
            EXPECT_NEAR(m.integrated, c.lufs, AudioExporter::targetTolerance);
            EXPECT_LE(m.truePeak, AudioExporter::ceilingDbtp);
            dest.deleteFile();
        }
        if (juce::String(c.name).startsWith("one click"))
        {
            EXPECT_EQ(result, State::Failed) << "the limiter takes away any gain that brings a click to its target";
        }
    }
    EXPECT_GE(done, 6) << "the bursts and the loud cases end Done";
    EXPECT_GE(doneRewritten, 2) << "exports that the read-back wrote again end Done at their target";
}

class ProgressCoversTheCheck : public Exporter
{
};

// The read-back of a normalised MP3 and every pass it starts again are part of the job: the bar moves
// through them and reaches its end only when the export has ended.
TEST_F(ProgressCoversTheCheck, TheBarMovesThroughTheReadBackAndTheRewrites)
{
    const auto source = WriteBursts(folder["bursts.wav"], 5.0);
    std::vector<double> seen;
    auto c = exporter.progress.Changed.connect([&](const double& p) { seen.push_back(p); });
    double atFinish = -1.0;
    auto f = exporter.finished.connect([&](State) { atFinish = exporter.progress.Get(); });
    Configure(".mp3", 44100.0, 128, 24, -16);
    // The first read-back reads a LU high (as when the codec's trial misjudged it): the output is written again.
    exporter.readBackForTests = [k = 0](double&, double& loudness) mutable {
        if (k++ == 0)
            loudness += 1.0;
    };
    exporter.Export({ { juce::StringArray(source.getFullPathName()), folder["out.mp3"].getFullPathName(), true } });
    ASSERT_EQ(exporter.jobs.size(), 1u);
    auto* job = exporter.jobs[0].get();

    // The bar as the read-back passes begin and end, and as each rewrite begins.
    std::vector<std::pair<double, double>> readBacks;
    std::vector<double> rewriteStarts;
    bool reading = false;
    int rewrites = 0;
    double last = 0.0;
    int still = 0, longestStill = 0; // slices of the exporter in a row that left the bar where it was
    for (int guard = 0; guard < 1000000 && exporter.state.load() != State::Idle; ++guard)
    {
        job->reader->useTimeSlice();
        if (job->writer != nullptr)
            job->writer->useTimeSlice();
        exporter.useTimeSlice();
        plexo::test::RunMessageLoopFor(0);
        const double p = exporter.progress.Get();
        ASSERT_GE(p, last) << "the bar never goes back";
        still = p > last ? 0 : still + 1;
        longestStill = std::max(longestStill, still);
        last = p;
        if (result < 0)
        {
            ASSERT_LT(p, 1.0) << std::setprecision(17) << p << ": the bar is full only at the end (state " << exporter.state.load() << ", "
                              << exporter.samplesLeft << " of " << exporter.totalSamples << " samples left, "
                              << job->rewrites << " rewrites)";
        }
        const bool nowReading = job->check != nullptr;
        if (nowReading && !reading)
            readBacks.push_back({ p, p });
        if (nowReading)
            readBacks.back().second = p;
        reading = nowReading;
        if (job->rewrites > rewrites)
        {
            rewrites = job->rewrites;
            rewriteStarts.push_back(p);
        }
    }
    ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return result >= 0; }));
    ASSERT_EQ(result, State::Done) << exporter.failureReason;
    ASSERT_GE(rewrites, 1) << "the read-back found the output off its target";
    ASSERT_EQ(readBacks.size(), (size_t) rewrites + 1);
    for (const auto& [from, to] : readBacks)
    {
        std::printf("[ progress  ] read back from %.3f to %.3f\n", from, to);
        EXPECT_GT(to, from) << "the bar moves while the output is read back";
    }
    for (size_t k = 0; k < rewriteStarts.size(); ++k)
    {
        const double next = readBacks[k + 1].first;
        std::printf("[ progress  ] rewrite %zu from %.3f, read back at %.3f\n", k + 1, rewriteStarts[k], next);
        EXPECT_GT(next, rewriteStarts[k]) << "the bar moves while the output is written again";
    }
    // Every pass moves the bar as it works, the codec's trial before the first write included: with the reader
    // and the writer served between them, no run of the exporter's steps leaves it where it was.
    std::printf("[ progress  ] the bar stood for %d steps in a row at most\n", longestStill);
    EXPECT_LE(longestStill, 3) << "a pass held the bar through its work";
    EXPECT_EQ(atFinish, 1.0);
    EXPECT_EQ(exporter.progress.Get(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

class Mp3Gapless : public Exporter
{
};

// An MP3 export reads back as long as its source and lined up with it sample for sample.
TEST_F(Mp3Gapless, AnExportReadsBackSampleAlignedWithItsSource)
{
    const int frames = 100000; // not a whole number of MP3 frames
    const auto value = [](int64_t i, int ch) {
        return 0.3f * std::sin(2.0f * juce::MathConstants<float>::pi * (ch == 0 ? 441.0f : 613.0f) * (float) i / 48000.0f);
    };
    plexo::test::WriteWav(folder["in.wav"], 48000.0, frames, 2, value);
    Configure(".mp3", 48000.0, 320, 24, 0);
    exporter.Export({ { juce::StringArray(folder["in.wav"].getFullPathName()), folder["out.mp3"].getFullPathName(), false } });
    Run();
    ASSERT_EQ(result, State::Done);

    std::unique_ptr<juce::AudioFormatReader> reader(formats.formats.createReaderFor(folder["out.mp3"]));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, frames);
    juce::AudioBuffer<float> out(2, frames);
    ASSERT_TRUE(reader->read(&out, 0, frames, 0, true, true));
    for (int ch = 0; ch < 2; ++ch)
    {
        double error = 0.0, energy = 0.0;
        for (int i = 2000; i < frames - 2000; ++i)
        {
            const double d = out.getSample(ch, i) - value(i, ch);
            error += d * d;
            energy += (double) value(i, ch) * value(i, ch);
        }
        // One sample of misalignment at these frequencies alone leaves about -27 dB.
        EXPECT_LT(10.0 * std::log10(error / energy), -35.0) << "channel " << ch;
    }
}

// ---------------------------------------------------------------------------------------------------------

class HugeSamplesBounded : public Exporter
{
};

// A float source with overs far past full scale: the meter and the writer get the same samples (the reader
// bounds them at +20 dBFS), so a normalised export lands on its target with its peaks under the ceiling.
// A target that the limiter keeps the item from reaching ends Failed with the reason, never Done beside it.
TEST_F(HugeSamplesBounded, ExportsMeetTheTargetOrFailSaying)
{
    const float over = std::pow(10.0f, 20.8f / 20.0f); // +20.8 dBFS
    plexo::test::WriteWav(folder["overs.wav"], 48000.0, 15 * 48000, 2, [over](int64_t i, int ch) {
        const float tone = std::sin(2.0f * juce::MathConstants<float>::pi * (ch == 0 ? 440.0f : 330.0f) * (float) i / 48000.0f);
        return (i % 48000 < 12 ? over : 0.3f) * tone; // a quarter of a millisecond of overs every second
    });
    Configure(".wav", 48000.0, 0, 24, -16);
    exporter.Export({ { juce::StringArray(folder["overs.wav"].getFullPathName()), folder["overs-out.wav"].getFullPathName(), true } });
    Run();
    ASSERT_EQ(result, State::Done) << exporter.failureReason;
    const auto m = MeasureWithFfmpeg(folder["overs-out.wav"]);
    ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure the export";
    EXPECT_NEAR(m.integrated, -16.0, 0.5);
    EXPECT_LE(m.truePeak, AudioExporter::ceilingDbtp);

    // One click in silence: any gain that brings it to -16 LUFS is taken away again by the limiter.
    result = -1;
    plexo::test::WriteWav(folder["click.wav"], 48000.0, 5 * 48000, 2, [](int64_t i, int) { return i == 48000 ? 0.9f : 0.0f; });
    exporter.Export({ { juce::StringArray(folder["click.wav"].getFullPathName()), folder["click-out.wav"].getFullPathName(), true } });
    Run();
    EXPECT_EQ(result, State::Failed);
    EXPECT_TRUE(exporter.failureReason.contains("-16 LUFS")) << exporter.failureReason;
}

/** Runs sox with the arguments; true when it ran and succeeded. */
bool Sox(const juce::StringArray& args)
{
    juce::StringArray command("sox");
    command.addArray(args);
    return plexo::test::RunTool(command).succeeded;
}

class ShortExportsKeepTheCeiling : public Exporter
{
};

// A source too short for an integrated loudness (under 0.4 s) cannot be brought to the target, but its
// peaks are still held under the ceiling: by ffmpeg's true-peak meter, libebur128's and this program's, and
// sox's for WAV. Full-band noise has its peaks between samples where a coarse upsampler misses them, and an
// MP3 decoder's output peaks where its input did not.
TEST_F(ShortExportsKeepTheCeiling, ByEveryMeter)
{
    struct Target
    {
        const char* extension;
        double rate;
        int kbps = 192;
    };
    const std::vector<Target> both48k { { ".wav", 48000.0 }, { ".mp3", 48000.0 } };
    struct Case
    {
        const char* what;
        std::function<bool(const juce::File&)> make;
        std::vector<Target> targets;
    };
    const auto floatSine = [](double seconds, float amplitude, float hz, float phase) {
        return [=](const juce::File& f) {
            plexo::test::WriteWav(f, 48000.0, static_cast<int>(48000 * seconds), 2, [=](int64_t i, int) {
                return amplitude * std::sin(2.0f * juce::MathConstants<float>::pi * hz * (float) i / 48000.0f + phase);
            });
            return f.existsAsFile();
        };
    };
    // Full-band white noise as float samples: its peaks between samples are up to a dB over what a
    // four-times upsampler with a short filter reads, and an MP3 encoder's output peaks higher still.
    const auto floatNoise = [](double rate, double seconds, float amplitude) {
        return [=](const juce::File& f) {
            juce::Random random(5);
            plexo::test::WriteWav(f, rate, static_cast<int>(rate * seconds), 2,
                                  [&](int64_t, int) { return amplitude * (2.0f * random.nextFloat() - 1.0f); });
            return f.existsAsFile();
        };
    };
    const Case cases[] = {
        { "0.3 s sine at -0.1 dBFS, 24-bit",
          [](const juce::File& f) {
              return Sox({ "-n", "-r", "48000", "-c", "2", "-b", "24", f.getFullPathName(), "synth", "0.3", "sine", "997",
                           "gain", "-0.1" });
          },
          both48k },
        { "0.1 s float sine at 0 dBFS", floatSine(0.1, 1.0f, 997.0f, 0.0f), both48k },
        { "0.1 s float sine at +3.4 dBFS", floatSine(0.1, std::pow(10.0f, 3.4f / 20.0f), 997.0f, 0.0f), both48k },
        { "0.1 s float, samples at 0 dBFS, +3 dBTP between them",
          floatSine(0.1, std::sqrt(2.0f), 12000.0f, juce::MathConstants<float>::pi / 4.0f), both48k },
        { "0.39 s of white noise at 44.1 kHz", floatNoise(44100.0, 0.39, 0.9f),
          { { ".wav", 44100.0 }, { ".mp3", 44100.0, 128 } } },
        { "0.1 s of white noise at +20 dBFS", floatNoise(48000.0, 0.1, 10.0f), { { ".mp3", 44100.0, 128 } } },
    };
    for (const auto& c : cases)
    {
        const auto source = folder["short.wav"];
        ASSERT_TRUE(c.make(source)) << c.what << ": sox (scripts/install-deps) could not make the source";
        for (const auto& target : c.targets)
        {
            const juce::String ext = target.extension;
            SCOPED_TRACE(juce::String(c.what) + " to " + ext + " at " + juce::String(target.rate));
            result = -1;
            Configure(ext, target.rate, target.kbps, 24, -16);
            const auto dest = folder["short-out" + ext];
            exporter.Export({ { juce::StringArray(source.getFullPathName()), dest.getFullPathName(), true } });
            Run();
            ASSERT_EQ(result, State::Done) << exporter.failureReason;
            const auto m = MeasureWithFfmpeg(dest);
            ASSERT_TRUE(m.ok) << "ffmpeg (scripts/install-deps) could not measure " << dest.getFullPathName();
            const double libebur = LibebuTruePeak(formats.formats, dest), ours = OurTruePeak(formats.formats, dest);
            std::printf("[ true peak ] %s to %s at %.1f kHz, %d kbit/s: ffmpeg %.1f, libebur128 %.2f, ours %.2f dBTP\n",
                        c.what, target.extension, target.rate / 1000.0, target.kbps, m.truePeak, libebur, ours);
            EXPECT_LE(m.truePeak, AudioExporter::ceilingDbtp);
            if (ext == ".wav")
            {
                EXPECT_LE(SoxTruePeak(dest), AudioExporter::ceilingDbtp);
            }
            EXPECT_LE(libebur, AudioExporter::ceilingDbtp);
            EXPECT_LE(ours, AudioExporter::ceilingDbtp);
            // Attenuated to the ceiling, not further: the sound is still there.
            EXPECT_GT(m.truePeak, AudioExporter::ceilingDbtp - 3.0);
            dest.deleteFile();
        }
    }
}

class FailedExportLeavesNothing : public Exporter
{
};

// An item that cannot reach its target is not written, nor anything hidden beside it; an item of the same
// export that met its promises stays. A source that cannot be read fails the whole export: nothing stays.
TEST_F(FailedExportLeavesNothing, NeitherTheFailedItemNorItsCompanions)
{
    // One click in silence: any gain that brings it to -16 LUFS is taken away again by the limiter.
    plexo::test::WriteWav(folder["click.wav"], 48000.0, 5 * 48000, 2, [](int64_t i, int) { return i == 48000 ? 0.9f : 0.0f; });
    Source("track.wav", 48000);
    const auto listing = [&] {
        juce::StringArray names;
        for (const auto& f : folder.Get().findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            names.add(f.getRelativePathFrom(folder.Get()));
        names.sort(false);
        return names.joinIntoString(", ");
    };
    const auto before = listing();
    for (const juce::String ext : { ".wav", ".mp3" })
    {
        SCOPED_TRACE(ext);
        result = -1;
        Configure(ext, 48000.0, 192, 24, -16);
        exporter.Export({ { juce::StringArray(folder["track.wav"].getFullPathName()), folder["track-out" + ext].getFullPathName(), false },
                          { juce::StringArray(folder["click.wav"].getFullPathName()), folder["mix-out" + ext].getFullPathName(), true } });
        Run();
        ASSERT_EQ(result, State::Failed);
        EXPECT_TRUE(exporter.failureReason.contains("-16 LUFS")) << exporter.failureReason;
        EXPECT_TRUE(exporter.failureReason.contains("mix-out" + ext)) << exporter.failureReason;
        EXPECT_TRUE(folder["track-out" + ext].existsAsFile()) << "the track met its promises";
        ASSERT_TRUE(folder["track-out" + ext].deleteFile());
        EXPECT_EQ(listing(), before);

        // The same list with a track that cannot be read: the whole export fails, and nothing stays.
        result = -1;
        exporter.Export({ { juce::StringArray(folder["track.wav"].getFullPathName()), folder["track-out" + ext].getFullPathName(), false },
                          { juce::StringArray(folder["missing.wav"].getFullPathName()), folder["gone-out" + ext].getFullPathName(), false } });
        Run();
        ASSERT_EQ(result, State::Failed);
        EXPECT_EQ(listing(), before);
    }
}

class ExportReadsWhatItProbes : public Exporter, private plexo::CheckedReadObserver
{
protected:
    ~ExportReadsWhatItProbes() override { plexo::SetCheckedReadObserver(nullptr); }

    /** At the first open of a source, another file takes its name: what the export decides on and the markers
        it copies must still come from the file it opened. */
    void SwapAtFirstOpen(const juce::File& source, const juce::File& replacement)
    {
        swapTarget = source;
        swapIn = replacement;
        plexo::SetCheckedReadObserver(this);
    }
    std::atomic<int> opened { 0 };

private:
    void ViewOpened(const juce::InputStream&) override
    {
        if (opened.fetch_add(1) == 0)
        {
            EXPECT_TRUE(swapIn.moveFileTo(swapTarget));
        }
    }
    void SourceRead(const juce::InputStream&, std::int64_t, int) override {}

    juce::File swapTarget, swapIn;
};

TEST_F(ExportReadsWhatItProbes, ChannelsSampleTypeAndMarkersComeFromTheOpenedFile)
{
    // The source: 16-bit stereo made by sox, with two markers.
    const auto source = folder["take.wav"];
    ASSERT_TRUE(plexo::test::ToolOutput({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "16", source.getFullPathName(),
                                          "synth", "1", "sine", "440", "vol", "0.5" })
                    .isEmpty());
    AddMarkers(source, { 1000.0, 24000.0 });
    const auto original = plexo::test::ReadWav(source);
    ASSERT_EQ(original.getNumSamples(), 48000);

    // What takes its name: a mono float file (which would call for a loudness stage) with a marker of its own.
    const auto other = plexo::test::WriteWav(folder["other.wav"], 48000.0, 4800, 1, [](int64_t, int) { return 0.5f; });
    AddMarkers(other, { 7.0 });

    SwapAtFirstOpen(source, other);
    Configure(".wav", 48000.0, 0, 24, 0);
    exporter.Export({ { juce::StringArray(source.getFullPathName()), folder["out.wav"].getFullPathName(), false } });
    EXPECT_EQ(opened.load(), 1) << "the source is opened once";
    ASSERT_EQ(exporter.jobs.size(), 1u);
    EXPECT_EQ(exporter.jobs[0]->channels, 2);
    EXPECT_EQ(exporter.jobs[0]->loudness, nullptr) << "16-bit sound needs no float protection";
    Run();
    ASSERT_EQ(result, State::Done) << exporter.failureReason;
    EXPECT_EQ(opened.load(), 1) << "and never again";

    const auto out = plexo::test::ReadWav(folder["out.wav"]);
    ASSERT_EQ(out.getNumChannels(), 2);
    ASSERT_EQ(out.getNumSamples(), 48000);
    for (int i : { 0, 1000, 30000, 47999 })
        EXPECT_NEAR(out.getSample(1, i), original.getSample(1, i), 1e-4) << i;
    EXPECT_EQ(MarkerPositions(folder["out.wav"]), (std::vector<double> { 1000.0, 24000.0 }));
}

// An export at another rate is as long as its source, to the sample: a 48 kHz second is 44100 samples at
// 44.1 kHz (the quotient of the rates in doubles left it at 44099).
TEST_F(Exporter, ResampledExportsKeepTheSourceLength)
{
    struct Case
    {
        double sourceRate;
        int frames;
        double exportRate;
        int expected;
    };
    const Case cases[] = {
        { 48000.0, 48000, 44100.0, 44100 }, { 48000.0, 480, 44100.0, 441 },   { 48000.0, 1440, 44100.0, 1323 },
        { 44100.0, 44100, 48000.0, 48000 }, { 48000.0, 1001, 44100.0, 919 },  { 32000.0, 96000, 44100.0, 132300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frames << " at " << c.sourceRate << " to " << c.exportRate);
        result = -1;
        const auto name = "in" + juce::String(c.frames) + "-" + juce::String((int) c.sourceRate);
        plexo::test::WriteWav(folder[name + ".wav"], c.sourceRate, c.frames, 2, [](int64_t, int) { return 0.25f; });
        Configure(".wav", c.exportRate, 0, 32, 0);
        exporter.Export({ { juce::StringArray(folder[name + ".wav"].getFullPathName()), folder[name + "-out.wav"].getFullPathName(), false } });
        Run();
        ASSERT_EQ(result, State::Done);
        EXPECT_EQ(plexo::test::ReadWav(folder[name + "-out.wav"]).getNumSamples(), c.expected);
    }
}

} // namespace
