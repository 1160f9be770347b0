// What the chunk-structure check costs against opening a two-hour recording (32-bit float stereo at
// 48 kHz with 200 markers): the check alone, and opening a reader and reading the first second through
// it. The file is sparse, so it takes almost no disk. Target: the check within 1 % of the opening.
// And a recording holding the recorder's cap of 131,072 markers (written as the recorder writes them at
// Stop): opening it as the players and the library do, and reading its markers. Target: each <= 50 ms.
//
// budget: BM_StructureCheck time <= 0.01 x BM_OpenAndReadFirstSecond
// budget: BM_OpenRecordingWithMarkersAtTheCap time <= 50 ms
// budget: BM_ReadMarkersAtTheCap time <= 50 ms

#include "JuceBenchmarkMain.h"
#include "audio/formats/RecordingMarkers.h"
#include "audio/formats/SafeWavAudioFormat.h"

#include <fstream>

namespace {

void Put32(std::ofstream& out, std::uint32_t v)
{
    const char b[4] = { char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF) };
    out.write(b, 4);
}

void Put16(std::ofstream& out, std::uint16_t v)
{
    const char b[2] = { char(v & 0xFF), char((v >> 8) & 0xFF) };
    out.write(b, 2);
}

struct TwoHourRecording
{
    TwoHourRecording()
    {
        constexpr std::uint32_t rate = 48000, channels = 2, markers = 200;
        constexpr std::uint32_t dataBytes = 2u * 3600u * rate * channels * 4u;
        constexpr std::uint32_t cueBytes = 4 + markers * 24;
        constexpr std::uint32_t labelBytes = 12; // the cue id and an 8-byte name
        constexpr std::uint32_t listBytes = 4 + markers * (8 + labelBytes);
        std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary);
        out.write("RIFF", 4);
        Put32(out, 4 + (8 + 18) + (8 + dataBytes) + (8 + cueBytes) + (8 + listBytes));
        out.write("WAVE", 4);
        out.write("fmt ", 4);
        Put32(out, 18);
        Put16(out, 3);
        Put16(out, channels);
        Put32(out, rate);
        Put32(out, rate * channels * 4);
        Put16(out, channels * 4);
        Put16(out, 32);
        Put16(out, 0);
        out.write("data", 4);
        Put32(out, dataBytes);
        out.seekp(static_cast<std::streamoff>(out.tellp()) + dataBytes); // a hole: silence that takes no disk
        out.write("cue ", 4);
        Put32(out, cueBytes);
        Put32(out, markers);
        for (std::uint32_t m = 0; m < markers; ++m)
        {
            Put32(out, m + 1);
            Put32(out, m * rate * 30);
            out.write("data", 4);
            Put32(out, 0);
            Put32(out, 0);
            Put32(out, m * rate * 30);
        }
        out.write("LIST", 4);
        Put32(out, listBytes);
        out.write("adtl", 4);
        for (std::uint32_t m = 0; m < markers; ++m)
        {
            out.write("labl", 4);
            Put32(out, 12);
            Put32(out, m + 1);
            out.write("Marker\0\0", 8);
        }
    }
    ~TwoHourRecording() { file.deleteFile(); }

    juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("plexo-bench-two-hours-" + juce::Uuid().toString() + ".wav");
};

TwoHourRecording& Recording()
{
    static TwoHourRecording r;
    return r;
}

void BM_StructureCheck(benchmark::State& st)
{
    const auto& file = Recording().file;
    for (auto _ : st)
    {
        const auto layout = plexo::CheckWaveStructure(file);
        if (!layout.sound || layout.cuePoints != 200)
            st.SkipWithError("the recording did not pass its own check");
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_StructureCheck)->Unit(benchmark::kMicrosecond);

void BM_OpenAndReadFirstSecond(benchmark::State& st)
{
    const auto& file = Recording().file;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> second(2, 48000);
    for (auto _ : st)
    {
        auto reader = plexo::CreateAudioReader(formats, file);
        if (reader == nullptr || reader->lengthInSamples != 2LL * 3600 * 48000)
        {
            st.SkipWithError("the recording did not open");
            break;
        }
        reader->read(&second, 0, 48000, 0, true, true);
        benchmark::DoNotOptimize(second.getReadPointer(0));
    }
}
BENCHMARK(BM_OpenAndReadFirstSecond)->Unit(benchmark::kMicrosecond);

/** One minute of 32-bit float stereo at 48 kHz, written by JUCE's writer, with the cap of markers appended. */
struct RecordingAtTheMarkerCap
{
    RecordingAtTheMarkerCap()
    {
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
                file.createOutputStream().release(), 48000.0, 2, 32, {}, 0));
            juce::AudioBuffer<float> second(2, 48000);
            second.clear();
            for (int s = 0; s < 60; ++s)
                writer->writeFromAudioSampleBuffer(second, 0, second.getNumSamples());
        }
        RecordingMarkers markers;
        markers.sampleRate = 48000.0;
        for (int i = 0; i < maxRecordingCuePoints; ++i)
            markers.markers.push_back({ 0, false, i * 43.0 });
        WriteWaveMarkers(file.getFullPathName(), markers);
    }
    ~RecordingAtTheMarkerCap() { file.deleteFile(); }

    juce::File file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("plexo-bench-marker-cap-" + juce::Uuid().toString() + ".wav");
};

RecordingAtTheMarkerCap& MarkerCapRecording()
{
    static RecordingAtTheMarkerCap r;
    return r;
}

void BM_OpenRecordingWithMarkersAtTheCap(benchmark::State& st)
{
    const auto& file = MarkerCapRecording().file;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> second(2, 48000);
    for (auto _ : st)
    {
        auto reader = plexo::CreateAudioReader(formats, file);
        if (reader == nullptr || reader->lengthInSamples != 60 * 48000)
        {
            st.SkipWithError("the recording did not open");
            break;
        }
        reader->read(&second, 0, 48000, 0, true, true);
        benchmark::DoNotOptimize(second.getReadPointer(0));
    }
}
BENCHMARK(BM_OpenRecordingWithMarkersAtTheCap)->Unit(benchmark::kMillisecond);

void BM_ReadMarkersAtTheCap(benchmark::State& st)
{
    const juce::StringArray paths(MarkerCapRecording().file.getFullPathName());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (auto _ : st)
    {
        RecordingMarkers markers;
        markers.sampleRate = 48000.0;
        ReadRecordingMarkers(paths, markers, formats);
        if (markers.markers.size() != static_cast<size_t>(maxRecordingCuePoints))
        {
            st.SkipWithError("the markers were not read");
            break;
        }
        benchmark::DoNotOptimize(markers.markers.data());
    }
}
BENCHMARK(BM_ReadMarkersAtTheCap)->Unit(benchmark::kMillisecond);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
