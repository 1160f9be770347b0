// MP3 speed: decoding and encoding against real time (decoding also by one and by four readers side by side), and opening a long file with and without its
// ".rsk" seek table, with the files in the page cache (warm) and dropped from it before each open (cold).
// Goal: with its seek table a two-hour file opens at least 5 times faster than by a scan, warm and cold.
// A file without the encoder's header frame has no frame count to hold its table against, so every entry
// is read at opening: BM_OpenHourWithoutHeaderFrame shows what that costs for an hour, beside a scan.
//
// budget: BM_OpenLong/1/0 time <= 0.2 x BM_OpenLong/0/0
// budget: BM_OpenLong/1/1 time <= 0.2 x BM_OpenLong/0/1

#include "audio/formats/LAMEEncoderAudioFormat.h"
#include "audio/formats/Mp3Frames.h"

#include "BenchmarkMain.h"
#include "support/Mp3TableLies.h"

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr double rate = 44100.0;

juce::File BenchFolder()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("plexo-bench-mp3");
        f.createDirectory();
        return f;
    }();
    return folder;
}

juce::AudioBuffer<float> Music(int samples)
{
    juce::AudioBuffer<float> b(2, samples);
    juce::Random random(42);
    for (int i = 0; i < samples; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(rate);
        const float tone = 0.3f * std::sin(2.0f * juce::MathConstants<float>::pi * 220.0f * t)
                           + 0.2f * std::sin(2.0f * juce::MathConstants<float>::pi * 1375.0f * t);
        b.setSample(0, i, tone + 0.05f * (random.nextFloat() - 0.5f));
        b.setSample(1, i, 0.8f * tone + 0.05f * (random.nextFloat() - 0.5f));
    }
    return b;
}

/** Encodes `seconds` of stereo at 192 kbit/s (constant rate) into a file. */
juce::File EncodeFile(const juce::String& name, double seconds, bool sidecar)
{
    const auto f = BenchFolder().getChildFile(name);
    if (f.existsAsFile())
        return f;
    talo::LAMEEncoderAudioFormat format;
    juce::StringPairArray metadata;
    if (!sidecar)
        metadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, "1");
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(new juce::FileOutputStream(f), rate, 2, 16, metadata, 1));
    const auto music = Music(static_cast<int>(rate * seconds));
    writer->writeFromAudioSampleBuffer(music, 0, music.getNumSamples());
    return f;
}

/** Reads the file block by block from the start, over and over; xRealTime is how much audio that decodes. */
void DecodeLoop(benchmark::State& state, const juce::File& f, int block)
{
    talo::LAMEEncoderAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(new juce::FileInputStream(f), true));
    juce::AudioBuffer<float> out(2, block);
    juce::int64 position = 0;
    juce::int64 samples = 0;
    for (auto _ : state)
    {
        if (position + block > reader->lengthInSamples)
            position = 0;
        reader->read(&out, 0, block, position, true, true);
        position += block;
        samples += block;
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}

void BM_Decode(benchmark::State& state) { DecodeLoop(state, EncodeFile("decode.mp3", 20.0, true), 512); }
BENCHMARK(BM_Decode)->Unit(benchmark::kMicrosecond);

/** Readers decoding side by side, one per thread, each its own file: xRealTime is what they decode together. */
void BM_DecodeSideBySide(benchmark::State& state)
{
    static const auto f = EncodeFile("decode.mp3", 20.0, true); // made once, before any thread reads it
    DecodeLoop(state, f, 4096);
}
BENCHMARK(BM_DecodeSideBySide)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Encode(benchmark::State& state)
{
    const auto music = Music(static_cast<int>(rate * 5.0));
    talo::LAMEEncoderAudioFormat format;
    juce::StringPairArray metadata;
    metadata.set(talo::LAMEEncoderAudioFormat::ignoreSeekTableKey, "1");
    juce::int64 samples = 0;
    for (auto _ : state)
    {
        auto* out = new juce::MemoryOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(out, rate, 2, 16, metadata, 1));
        writer->writeFromAudioSampleBuffer(music, 0, music.getNumSamples());
        writer.reset();
        samples += music.getNumSamples();
    }
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

/** A file of `seconds` (two hours unless told): the audio frames of a short constant-rate encoding repeated
    behind its tag and, unless left out, its header frame. Only the frame headers matter for opening. */
juce::File LongFile(bool withSidecar, bool headerFrame = true, double seconds = 7200.0)
{
    const auto name = juce::String(headerFrame ? "long" : "plain") + juce::String(static_cast<int>(seconds))
                      + (withSidecar ? "-rsk.mp3" : "-scan.mp3");
    const auto f = BenchFolder().getChildFile(name);
    if (!f.existsAsFile())
    {
        const auto seed = EncodeFile("seed.mp3", 10.0, false);
        juce::MemoryBlock data;
        seed.loadFileAsData(data);
        juce::MemoryInputStream in(data, false);
        std::vector<std::uint32_t> table;
        BuildSeekTable(table, in, true);
        const auto audioStart = table.front();
        const auto audioEnd = table.back(); // whole frames only: the last one is left out
        std::vector<std::uint32_t> withHeader;
        BuildSeekTable(withHeader, in, false);
        const double secondsPerCopy = (table.size() - 1) * 1152.0 / rate;
        const int copies = static_cast<int>(std::ceil(seconds / secondsPerCopy));
        // The header frame counts the frames the file has, as the encoder's own would: a table that disagrees
        // with its count is scanned again at every open.
        plexo::test::SetHeaderFrameCount(static_cast<std::uint8_t*>(data.getData()), withHeader[0], withHeader[1],
                                         static_cast<std::uint32_t>(copies * (table.size() - 1)));
        juce::FileOutputStream out(f);
        out.write(data.getData(), headerFrame ? audioStart : withHeader.front());
        for (int i = 0; i < copies; ++i)
            out.write(static_cast<const char*>(data.getData()) + audioStart, audioEnd - audioStart);
    }
    const auto sidecar = GetSeekTablePath(f);
    if (withSidecar && !sidecar.existsAsFile())
    {
        juce::FileInputStream in(f);
        std::vector<std::uint32_t> table;
        BuildSeekTable(table, in, headerFrame);
        plexo::mp3::WriteSeekTableFile(sidecar, table);
    }
    if (!withSidecar)
        sidecar.deleteFile();
    return f;
}

/** Writes the file's pages back and drops them from the page cache, so that the next read goes to the disk. */
void DropFromPageCache(const juce::File& f)
{
    const int fd = ::open(f.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

/** The share of the file's pages in the page cache, 0 to 1. */
double CachedShare(const juce::File& f)
{
    const auto size = static_cast<size_t>(f.getSize());
    const int fd = ::open(f.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0 || size == 0)
    {
        if (fd >= 0)
            ::close(fd);
        return 0.0;
    }
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return 0.0;
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    double share = 0.0;
    if (::mincore(map, size, resident.data()) == 0)
        share = static_cast<double>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; }))
                / static_cast<double>(resident.size());
    ::munmap(map, size);
    return share;
}

void OpenLong(benchmark::State& state, bool headerFrame, double seconds)
{
    const bool withSidecar = state.range(0) != 0;
    const bool cold = state.range(1) != 0;
    const auto f = LongFile(withSidecar, headerFrame, seconds);
    const auto sidecar = GetSeekTablePath(f);
    talo::LAMEEncoderAudioFormat format;
    size_t entries = 0;
    double cachedAtOpen = 0.0;
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            DropFromPageCache(f);
            DropFromPageCache(sidecar);
            cachedAtOpen = std::max(cachedAtOpen, CachedShare(f));
            state.ResumeTiming();
        }
        std::unique_ptr<juce::AudioFormatReader> reader(format.createReaderFor(new juce::FileInputStream(f), true));
        entries = dynamic_cast<talo::LAMEEncoderAudioFormat::Reader&>(*reader).GetSeekTable().size();
    }
    state.SetLabel(juce::String(withSidecar ? "with .rsk" : "scan").toStdString() + (cold ? ", cold" : ", warm"));
    state.counters["frames"] = static_cast<double>(entries);
    if (cold)
        state.counters["cached_at_open_pct"] = 100.0 * cachedAtOpen;
}
void BM_OpenLong(benchmark::State& state) { OpenLong(state, true, 7200.0); }
BENCHMARK(BM_OpenLong)->Args({ 0, 0 })->Args({ 1, 0 })->Args({ 0, 1 })->Args({ 1, 1 })->Unit(benchmark::kMillisecond);

void BM_OpenHourWithoutHeaderFrame(benchmark::State& state) { OpenLong(state, false, 3600.0); }
BENCHMARK(BM_OpenHourWithoutHeaderFrame)->Args({ 0, 0 })->Args({ 1, 0 })->Args({ 0, 1 })->Args({ 1, 1 })->Unit(benchmark::kMillisecond);

} // namespace

PLEXO_BENCHMARK_MAIN();
