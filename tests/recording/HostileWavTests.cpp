// Hand-made WAV files whose chunk sizes lie, through every path that opens a recording: the safe WAV
// format itself, the reader helper, the marker reader, the file stream (which the players, the exporter and
// the pads read through), the exporter and the library scan. Each must finish with the frames and markers
// the file really holds, and JUCE's reader must read no byte the check did not approve.

#include "RecordingTestSupport.h"

#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"
#include "audio/streams/FileInputAudioStream.h"
#include "platform/files/FakeFiles.h"
#include "recording/AudioExporter.h"
#include "recording/PodcastsContent.h"
#include "support/Fixtures.h"
#include "support/MessageLoop.h"
#include "support/RecordingInputStream.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using WavBytes = std::vector<std::uint8_t>;

constexpr std::uint32_t hostileRate = 48000;
constexpr std::uint32_t hostileFrames = 4800; // 0.1 s, 16-bit mono

void PutText(WavBytes& b, const char* text) { b.insert(b.end(), text, text + 4); }

void PutU32(WavBytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU64(WavBytes& b, std::uint64_t v)
{
    PutU32(b, static_cast<std::uint32_t>(v));
    PutU32(b, static_cast<std::uint32_t>(v >> 32));
}

/** A chunk whose header declares `declared` (the body's own size unless given). */
void PutChunk(WavBytes& b, const char* id, const WavBytes& body, std::int64_t declared = -1)
{
    PutText(b, id);
    PutU32(b, static_cast<std::uint32_t>(declared >= 0 ? declared : static_cast<std::int64_t>(body.size())));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        b.push_back(0);
}

WavBytes FormatBody(std::uint16_t channels = 1)
{
    WavBytes f;
    PutU32(f, 0x00000001u | static_cast<std::uint32_t>(channels) << 16); // PCM
    PutU32(f, hostileRate);
    PutU32(f, hostileRate * 2u * channels);
    PutU32(f, 0x00100000u | static_cast<std::uint32_t>(2 * channels)); // block align, 16 bits
    return f;
}

WavBytes CueBody(std::uint32_t declaredCount, std::uint32_t position)
{
    WavBytes c;
    PutU32(c, declaredCount);
    PutU32(c, 0);
    PutU32(c, position);
    PutText(c, "data");
    PutU32(c, 0);
    PutU32(c, 0);
    PutU32(c, position);
    return c;
}

WavBytes LabelList(std::uint32_t labelSize, int labels = 1)
{
    WavBytes list;
    PutText(list, "adtl");
    for (int i = 0; i < labels; ++i)
    {
        WavBytes label;
        if (labelSize >= 4)
        {
            PutU32(label, 0);
            PutText(label, "01  ");
        }
        PutChunk(list, "labl", label, labelSize);
    }
    return list;
}

/** How the hostile part of a file is made. */
enum class Lie
{
    none,
    chunkPastEnd,
    listPastEnd,
    oversizedLabel,
    emptyLabels,
    cueCountTooLarge,
    cueChunkOf4GB,
    dataPastEnd,
    ds64PastEnd,
    xmlChunks,
    cueHeaderAcrossFormEnd, // the form ends four bytes into a "cue " header after the audio
    xmlHeaderAcrossFormEnd, // the same with an "iXML" chunk holding malformed text
    ds64Negative,           // a ds64 data size with bit 63 set; the data chunk's own size is 4
    dataBeforeFormat,       // the audio ahead of its format chunk
    frameWiderThanJuceReads, // 3000 channels: JUCE's reader would never get through one frame
};

/** The text of an iXML chunk that made JUCE's XML parser read past its buffer (found by fuzzing). */
WavBytes MalformedXml()
{
    WavBytes x { 0x09, 0x8d, 0x8d, 0xbc, 0x55 };
    x.insert(x.end(), 15, 0xca);
    x.push_back(0x4a);
    x.insert(x.end(), 5, 0xca);
    return x;
}

WavBytes MakeWav(Lie lie)
{
    const bool sixtyFour = lie == Lie::ds64PastEnd || lie == Lie::ds64Negative;
    WavBytes body;
    PutText(body, "WAVE");
    if (sixtyFour)
    {
        WavBytes ds64;
        PutU64(ds64, 0); // form size, patched below
        PutU64(ds64, lie == Lie::ds64Negative ? 0x8000000000000010ull : 2000000000ull); // data size
        PutU64(ds64, 0);
        PutU32(ds64, 0);
        PutChunk(body, "ds64", ds64);
    }
    if (lie != Lie::dataBeforeFormat)
        PutChunk(body, "fmt ", FormatBody(lie == Lie::frameWiderThanJuceReads ? 3000 : 1));

    // Markers first, as files with cue chunks ahead of the audio are common.
    switch (lie)
    {
    case Lie::none:
        PutChunk(body, "cue ", CueBody(1, 100));
        PutChunk(body, "LIST", LabelList(8));
        break;
    case Lie::listPastEnd: PutChunk(body, "LIST", LabelList(8), 1 << 20); break;
    case Lie::oversizedLabel: PutChunk(body, "LIST", LabelList(0xFFFFFFFFu)); break;
    case Lie::emptyLabels: PutChunk(body, "LIST", LabelList(0, 2000)); break;
    case Lie::cueCountTooLarge: PutChunk(body, "cue ", CueBody(0x7FFFFFFFu, 100)); break;
    case Lie::cueChunkOf4GB: PutChunk(body, "cue ", CueBody(1, 100), 0xFFFFFFF0u); break;
    case Lie::xmlChunks:
        PutChunk(body, "iXML", MalformedXml());
        PutChunk(body, "axml", MalformedXml());
        break;
    default: break;
    }

    WavBytes samples(hostileFrames * 2);
    for (std::uint32_t i = 0; i < hostileFrames; ++i)
        samples[2 * i + 1] = static_cast<std::uint8_t>(i % 64);
    if (lie == Lie::ds64Negative)
    {
        // A reader that took the data chunk's own size would walk on into the audio and find this there.
        PutText(samples, "cue ");
        PutU32(samples, 256u << 20);
    }
    const std::int64_t dataDeclared = lie == Lie::dataPastEnd     ? 2000000000
                                      : lie == Lie::ds64Negative ? 4
                                      : sixtyFour                ? 0xFFFFFFFFll
                                                                 : -1;
    PutChunk(body, "data", samples, dataDeclared);
    if (lie == Lie::dataBeforeFormat)
        PutChunk(body, "fmt ", FormatBody());
    if (lie == Lie::chunkPastEnd)
        PutChunk(body, "junk", WavBytes(16), 1 << 20);
    // JUCE's reader walks while its position is inside the form, so it reads a header the form cuts in two.
    std::size_t pastForm = 0;
    if (lie == Lie::cueHeaderAcrossFormEnd)
    {
        PutText(body, "cue ");
        PutU32(body, 0xFFFFFFF0u);
        pastForm = 4;
    }
    if (lie == Lie::xmlHeaderAcrossFormEnd)
    {
        const auto before = body.size();
        PutChunk(body, "iXML", MalformedXml());
        pastForm = body.size() - before - 4;
    }

    WavBytes file;
    PutText(file, sixtyFour ? "RF64" : "RIFF");
    PutU32(file, sixtyFour ? 0xFFFFFFFFu : static_cast<std::uint32_t>(body.size() - pastForm));
    file.insert(file.end(), body.begin(), body.end());
    if (sixtyFour)
        for (int i = 0; i < 8; ++i) // the form size in ds64, true to the file
            file[20 + i] = static_cast<std::uint8_t>((file.size() - 8) >> (8 * i));
    return file;
}

struct HostileCase
{
    const char* name;
    Lie lie;
    bool readable;
    std::int64_t frames; // when readable
    std::size_t markers;
};

const HostileCase hostileCases[] = {
    { "honest file", Lie::none, true, hostileFrames, 1 },
    { "chunk past the end", Lie::chunkPastEnd, true, hostileFrames, 0 }, // after the audio: costs only itself
    { "LIST/adtl past the end", Lie::listPastEnd, false, 0, 0 },
    { "labl sized 0xFFFFFFFF", Lie::oversizedLabel, false, 0, 0 },
    { "labl chunks too small for their id", Lie::emptyLabels, false, 0, 0 },
    { "cue count larger than its chunk", Lie::cueCountTooLarge, true, hostileFrames, 1 },
    { "cue chunk declaring 4 GB", Lie::cueChunkOf4GB, false, 0, 0 },
    { "data size past the end", Lie::dataPastEnd, true, hostileFrames, 0 },
    { "ds64 data size past the end", Lie::ds64PastEnd, true, hostileFrames, 0 },
    { "malformed iXML and axml text", Lie::xmlChunks, true, hostileFrames, 0 },
    { "cue header across the form end", Lie::cueHeaderAcrossFormEnd, true, hostileFrames, 0 },
    { "iXML header across the form end", Lie::xmlHeaderAcrossFormEnd, true, hostileFrames, 0 },
    { "ds64 data size negative as a signed number", Lie::ds64Negative, false, 0, 0 },
    { "audio before its format", Lie::dataBeforeFormat, true, hostileFrames, 0 }, // as ffprobe reads it
    { "frame wider than JUCE's reader reads", Lie::frameWiderThanJuceReads, false, 0, 0 },
};

/** A memory stream that counts the bytes read from it. */
class CountingStream : public juce::MemoryInputStream
{
public:
    CountingStream(const WavBytes& bytes, std::size_t& counter)
        : juce::MemoryInputStream(bytes.data(), bytes.size(), false), count(counter)
    {
    }
    int read(void* dest, int n) override
    {
        const int got = juce::MemoryInputStream::read(dest, n);
        count += static_cast<std::size_t>(juce::jmax(0, got));
        return got;
    }

private:
    std::size_t& count;
};

class HostileWav : public ::testing::TestWithParam<HostileCase>
{
protected:
    plexo::test::ScopedStereoMixTranslation translation;
    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
};

TEST_P(HostileWav, EveryReaderFinishesWithWhatTheFileHolds)
{
    const auto& c = GetParam();
    const auto bytes = MakeWav(c.lie);

    // The safe format reads no more than the file (headers and chunk bodies once) and bounds what it reports.
    std::size_t bytesRead = 0;
    SafeWavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> direct(wav.createReaderFor(new CountingStream(bytes, bytesRead), true));
    EXPECT_LE(bytesRead, bytes.size() + 4096);
    ASSERT_EQ(direct != nullptr, c.readable);
    if (direct != nullptr)
    {
        EXPECT_EQ(direct->lengthInSamples, c.frames);
        juce::AudioBuffer<float> all(1, hostileFrames + 100);
        ASSERT_TRUE(direct->read(&all, 0, all.getNumSamples(), 0, true, false));
        EXPECT_EQ(all.getSample(0, 1), static_cast<float>(256) / 32768.0f); // samples where they are
        EXPECT_EQ(all.getSample(0, hostileFrames + 50), 0.0f);
    }

    const auto file = folder["rec"].getChildFile(plexo::test::stereoMixName + ".wav");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));

    // The helper every reader goes through, even with JUCE's own WAV format in the manager.
    const auto helper = plexo::CreateAudioReader(formats.formats, file);
    ASSERT_EQ(helper != nullptr, c.readable);
    if (helper != nullptr)
    {
        EXPECT_EQ(helper->lengthInSamples, c.frames);
    }

    RecordingMarkers markers;
    const juce::StringArray paths(file.getFullPathName());
    ReadRecordingMarkers(paths, markers, formats.formats);
    EXPECT_EQ(markers.markers.size(), c.markers);
    if (c.markers == 1)
    {
        EXPECT_EQ(markers.markers[0].position, 100.0);
    }

    // The stream the exporter and the players read through.
    juce::TimeSliceThread readAhead("hostile read-ahead");
    FileInputAudioStream stream(readAhead, formats.formats, true);
    stream.sampleRate.Set(static_cast<double>(hostileRate));
    stream.bufferSize.Set(4096);
    stream.paths.Set(paths);
    EXPECT_EQ(stream.GetLength(), c.readable ? static_cast<std::uint64_t>(c.frames) : 0u);

    // The library lists the recording, with its duration only when it can be read.
    plexo::files::FakeFiles files;
    plexo::files::ScopedFilesPlatform filesInUse { files };
    juce::TimeSliceThread scan("hostile scan");
    scan.startThread();
    Property<int32_t> counter { 1 };
    {
        PodcastsContent library(formats.formats, counter, scan, folder.Get());
        library.contents.refresh();
        ASSERT_TRUE(plexo::test::RunMessageLoopUntil([&] { return !library.contents.isStillLoading(); }));
        library.changeListenerCallback(&library.contents);
        ASSERT_EQ(library.items.size(), 1u);
        EXPECT_FLOAT_EQ(library.items[0].duration,
                        c.readable ? static_cast<float>(c.frames) / static_cast<float>(hostileRate) : 0.0f);
    }
    scan.stopThread(2000);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileWav, ::testing::ValuesIn(hostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });


/** What the checked views tell while paths open files: the views each path opened and every byte range the
    views fetched from the files for JUCE's reader. */
class ReadLog : public plexo::CheckedReadObserver
{
public:
    ReadLog() { plexo::SetCheckedReadObserver(this); }
    ~ReadLog() override { plexo::SetCheckedReadObserver(nullptr); }

    void Path(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        path = name;
        views[path] = 0;
    }
    void ViewOpened(const juce::InputStream&) override
    {
        std::lock_guard<std::mutex> guard(lock);
        ++views[path];
    }
    void SourceRead(const juce::InputStream&, std::int64_t at, int bytes) override
    {
        std::lock_guard<std::mutex> guard(lock);
        reads.push_back({ path, { at, bytes } });
    }

    std::mutex lock;
    std::string path;
    std::map<std::string, int> views;
    std::vector<std::pair<std::string, plexo::test::BytesRead>> reads;
};

/** Every path that opens a recording, on one file: the frames each reports (-1 when it refuses the file). */
struct FrameCounts
{
    std::int64_t safeFormat = -1, helper = -1, stream = -1;
    float listedSeconds = -1.0f;
    std::size_t markers = 0;
    int exportState = -1;
};

/** Exports a file as WAV, stepping the exporter and its streams by hand; the state it finished in. */
int ExportOnce(const juce::File& source, const juce::File& output, juce::AudioFormatManager& formats)
{
    juce::TimeSliceThread idle("hostile export"); // never started: the steps below drive every client
    AudioExporter exporter(idle, formats);
    int result = -1;
    sigslot::scoped_connection finished = exporter.finished.connect([&](AudioExporter::State s) { result = (int) s; });
    exporter.settings.Set({ ".wav", static_cast<double>(hostileRate), 192, 16, 0 });
    exporter.Export({ { juce::StringArray(source.getFullPathName()), output.getFullPathName(), false } });
    plexo::test::StepExportUntilIdle(exporter, 10000);
    plexo::test::RunMessageLoopUntil([&] { return result >= 0; });
    return result;
}

FrameCounts OpenEveryWay(const juce::File& source, const juce::File& recordings, juce::AudioFormatManager& formats,
                         ReadLog* log = nullptr)
{
    const auto path = [log](const char* name) {
        if (log != nullptr)
            log->Path(name);
    };
    FrameCounts counts;
    path("safe format");
    SafeWavAudioFormat wav;
    if (std::unique_ptr<juce::AudioFormatReader> r(wav.createReaderFor(source.createInputStream().release(), true)); r)
    {
        counts.safeFormat = r->lengthInSamples;
        juce::AudioBuffer<float> all(static_cast<int>(juce::jlimit(1u, 8u, r->numChannels)), 4096);
        r->read(&all, 0, all.getNumSamples(), 0, true, true);
    }
    path("helper"); // the players', pads' and waveform's way in
    if (const auto r = plexo::CreateAudioReader(formats, source))
    {
        counts.helper = r->lengthInSamples;
        plexo::test::ReadEveryFrame(*r);
    }

    path("stream");
    {
        juce::TimeSliceThread readAhead("hostile read-ahead");
        FileInputAudioStream stream(readAhead, formats, true);
        stream.sampleRate.Set(static_cast<double>(hostileRate));
        stream.bufferSize.Set(4096);
        stream.paths.Set(juce::StringArray(source.getFullPathName()));
        counts.stream = static_cast<std::int64_t>(stream.GetLength());
    }

    // As the stereo mix of a recording: its markers, an export of it, and the library's scan.
    const auto folder = recordings.getChildFile(source.getFileNameWithoutExtension());
    folder.createDirectory();
    const auto copy = folder.getChildFile(plexo::test::stereoMixName + ".wav");
    source.copyFileTo(copy);
    path("markers");
    RecordingMarkers markers;
    ReadRecordingMarkers(juce::StringArray(copy.getFullPathName()), markers, formats);
    counts.markers = markers.markers.size();

    path("exporter");
    // Beside the recordings and named after them: test programs running side by side never share it.
    const auto exports = recordings.getSiblingFile(recordings.getFileName() + "-exports");
    exports.createDirectory();
    counts.exportState = ExportOnce(copy, exports.getChildFile("out.wav"), formats);
    exports.deleteRecursively();

    path("library");
    plexo::files::FakeFiles files;
    plexo::files::ScopedFilesPlatform filesInUse { files };
    juce::TimeSliceThread scan("hostile scan");
    scan.startThread();
    Property<int32_t> counter { 1 };
    {
        PodcastsContent library(formats, counter, scan, recordings);
        library.contents.refresh();
        if (plexo::test::RunMessageLoopUntil([&] { return !library.contents.isStillLoading(); }))
        {
            library.changeListenerCallback(&library.contents);
            for (const auto& item : library.items)
                if (item.folder == folder.getFullPathName())
                    counts.listedSeconds = item.duration;
        }
    }
    scan.stopThread(2000);
    path("done");
    folder.deleteRecursively();
    return counts;
}

// Files whose last chunk header starts inside the form and ends outside it, RF64 files whose ds64 data size
// is negative as a signed number or reaches past the end, and a cue count of a million with two points
// (made by make_hostile.py, and in the fuzz corpus): each reads as its ten frames of audio on every path,
// and nothing past the form is read; the negative sizes are refused everywhere.
TEST(HostileWavFiles, ChunksAcrossTheFormEndAreNeverRead)
{
    plexo::test::ScopedStereoMixTranslation translation;
    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    const auto hostile = plexo::test::Fixture("formats/hostile").findChildFiles(juce::File::findFiles, false, "*.wav");
    ASSERT_GE(hostile.size(), 9);
    for (const auto& file : hostile)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const bool refused = file.getFileName().contains("negative");
        const auto counts = OpenEveryWay(file, folder.Get(), formats.formats);
        EXPECT_EQ(counts.safeFormat, refused ? -1 : 10);
        EXPECT_EQ(counts.helper, refused ? -1 : 10);
        EXPECT_EQ(counts.stream, refused ? 0 : 10);
        EXPECT_FLOAT_EQ(counts.listedSeconds, refused ? 0.0f : 10.0f / static_cast<float>(hostileRate));
        EXPECT_EQ(counts.exportState, refused ? AudioExporter::Failed : AudioExporter::Done);
        EXPECT_EQ(counts.markers, file.getFileName().startsWith("cue_count_million") ? 2u : 0u);
    }
}

/** The hostile files, and every input both WAV fuzz targets kept. */
juce::Array<juce::File> HostileInputs()
{
    auto inputs = plexo::test::Fixture("formats/hostile").findChildFiles(juce::File::findFiles, false, "*.wav");
    const auto fuzz = plexo::test::FixturesFolder().getParentDirectory().getSiblingFile("fuzz").getChildFile("corpus");
    for (const auto* corpus : { "safe_wav_reader", "wav_reads_inside_check" })
        inputs.addArray(fuzz.getChildFile(corpus).findChildFiles(juce::File::findFiles, false));
    return inputs;
}

// JUCE's reader reads only the audio the check approved: first over a stream that logs every byte fetched
// from it, with the check and the reader opened one after the other as the safe format opens them; then on
// every path that opens a recording (reader helper, file stream, markers, exporter, library scan), through
// what the views tell. Every path that reads a file the check passes opens it through a checked view; the
// markers are read without one.
TEST(HostileWavFiles, ReaderSeesOnlyCheckedBytes)
{
    plexo::test::ScopedStereoMixTranslation translation;
    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    const auto inputs = HostileInputs();
    ASSERT_GE(inputs.size(), 20);
    for (const auto& input : inputs)
    {
        SCOPED_TRACE(input.getFullPathName().toStdString());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(input.loadFileAsData(bytes));

        std::vector<plexo::test::BytesRead> reads;
        auto* stream = new plexo::test::RecordingInputStream(bytes.getData(), bytes.getSize(), reads);
        const auto layout = plexo::CheckWaveStructure(*stream);
        stream->recording = true;
        std::unique_ptr<juce::AudioFormatReader> reader(plexo::OpenCheckedWaveReader(stream, layout, true));
        ASSERT_EQ(reader != nullptr, layout.sound);
        if (reader != nullptr)
        {
            EXPECT_EQ(reader->lengthInSamples, layout.Frames());
            plexo::test::ReadEveryFrame(*reader);
        }
        const auto approved = layout.Approved();
        const auto inside = [&](const plexo::test::BytesRead& r) {
            return r.at >= approved.start && r.at + r.count <= approved.end;
        };
        for (const auto& r : reads)
            EXPECT_TRUE(inside(r)) << "read " << r.at << "+" << r.count;
        EXPECT_EQ(reads.empty(), layout.Frames() == 0) << "the audio is read, and only it";

        ReadLog log;
        const auto counts = OpenEveryWay(input, folder.Get(), formats.formats, &log);
        for (const auto& [path, r] : log.reads)
            EXPECT_TRUE(inside(r)) << path << " read " << r.at << "+" << r.count;
        for (const auto* path : { "safe format", "helper", "stream", "exporter", "library" })
            EXPECT_EQ(log.views[path] > 0, layout.sound) << path;
        EXPECT_EQ(log.views["markers"], 0);
        const auto frames = layout.sound ? layout.Frames() : -1;
        EXPECT_EQ(counts.safeFormat, frames);
        EXPECT_EQ(counts.helper, frames);
        EXPECT_EQ(counts.stream, juce::jmax<std::int64_t>(0, frames));
    }
}

// Whatever the fuzzer kept finishes on every path, under the sanitizers too.
TEST(HostileWavFiles, TheFuzzCorpusFinishesOnEveryPath)
{
    plexo::test::ScopedStereoMixTranslation translation;
    plexo::test::RecordingFormats formats;
    plexo::test::TempFolder folder;
    const auto corpus = plexo::test::FixturesFolder().getParentDirectory().getSiblingFile("fuzz").getChildFile(
        "corpus/safe_wav_reader");
    const auto inputs = corpus.findChildFiles(juce::File::findFiles, false);
    ASSERT_GE(inputs.size(), 5);
    for (const auto& input : inputs)
    {
        SCOPED_TRACE(input.getFileName().toStdString());
        const auto counts = OpenEveryWay(input, folder.Get(), formats.formats);
        EXPECT_EQ(counts.safeFormat, counts.helper);
        EXPECT_GE(counts.listedSeconds, 0.0f);
    }
}

// The XML chunks never reach JUCE's XML parser, well-formed or not: their metadata is simply not read.
TEST(HostileWavXml, XmlChunksAreSkippedAndTheRestReadsAsBefore)
{
    WavBytes body;
    PutText(body, "WAVE");
    PutChunk(body, "fmt ", FormatBody());
    const std::string xml = "<BWFXML><ASWG><project>Show</project></ASWG></BWFXML>";
    PutChunk(body, "iXML", WavBytes(xml.begin(), xml.end()));
    PutChunk(body, "cue ", CueBody(1, 100));
    PutChunk(body, "data", WavBytes(hostileFrames * 2));
    WavBytes file;
    PutText(file, "RIFF");
    PutU32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());

    std::size_t bytesRead = 0;
    SafeWavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new CountingStream(file, bytesRead), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, hostileFrames);
    EXPECT_EQ(reader->metadataValues.getValue("NumCuePoints", ""), "1");
    EXPECT_FALSE(reader->metadataValues.containsKey(juce::WavAudioFormat::aswgProject));

    // A reader that cannot be opened leaves the caller's stream alone when asked to.
    WavBytes notWave(file);
    notWave[12] = 'x'; // "fmt " becomes "xmt ": no format chunk
    juce::MemoryInputStream kept(notWave.data(), notWave.size(), false);
    EXPECT_EQ(wav.createReaderFor(&kept, false), nullptr);
    EXPECT_EQ(kept.getTotalLength(), static_cast<juce::int64>(notWave.size()));
}

} // namespace
