// Cost of converting sound files in rate, band-limited both ways, beside the plain 5-point Lagrange
// interpolator (which is neither):
//   BM_ConvertBlock/<case>: one read-ahead step's conversion of one channel (a 512-sample block at 48 kHz
//                           fills 1024 output samples per step). Down: 96 -> 48 kHz (2048 -> 1024) and
//                           96 -> 44.1 kHz (about 2229 -> 1024); up: 44.1 -> 48 kHz (about 941 -> 1024) and
//                           8 -> 48 kHz (about 171 -> 1024). Cases 0-3 the Lagrange interpolator, 4-7 the
//                           band-limited converter, in that order of rates.
//   BM_PadBlock/<rate>:     a pad's player (mix mode, stereo file at <rate> played at 48 kHz / 512) per audio
//                           block: the Render on the audio thread plus its share of read-ahead steps, going
//                           down (96 kHz) and up (44.1 kHz). "allocations" counts both sides after warm-up.
//   BM_ExportResampled/<rate>: a 60 s stereo WAV at <rate> exported to 48 kHz WAV, down and up; "x_realtime"
//                           is seconds of sound per second taken.
//
// budget: BM_PadBlock/ allocations <= 0
// budget: BM_PadBlock/96000 time < 1000 us
// budget: BM_PadBlock/44100 time < 1000 us
// budget: BM_ConvertBlock/4 time < 8 x BM_ConvertBlock/0
// budget: BM_ConvertBlock/5 time < 14 x BM_ConvertBlock/1
// budget: BM_ConvertBlock/6 time < 8 x BM_ConvertBlock/2
// budget: BM_ConvertBlock/7 time < 8 x BM_ConvertBlock/3
// budget: BM_ExportResampled/96000 x_realtime >= 20
// budget: BM_ExportResampled/44100 x_realtime >= 20

#include "ExportTiming.h"
#include "JuceBenchmarkMain.h"
#include "audio/streams/FilePlayer.h"
#include "audio/streams/RateConverter.h"
#include "recording/AudioExporter.h"

#include "AllocationCounter.h"

#include <cmath>

namespace {

/** A stereo 32-bit float WAV of `seconds` of tones and a little noise at `sourceRate`, deleted at exit. */
struct Material
{
    Material(int seconds, double sourceRate)
    {
        folder.createDirectory();
        juce::WavAudioFormat wav;
        auto out = std::make_unique<juce::FileOutputStream>(source);
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(out.get(), sourceRate, 2, 32, {}, 0));
        out.release();
        const int n = (int) sourceRate;
        juce::AudioBuffer<float> block(2, n);
        juce::Random random(7);
        for (int s = 0; s < seconds; ++s)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample(ch, i, 0.2f * std::sin(0.05f * (float) i + (float) ch) + 0.1f * std::sin(2.1f * (float) i)
                                               + 0.02f * (random.nextFloat() - 0.5f));
            writer->writeFromAudioSampleBuffer(block, 0, n);
        }
    }
    ~Material() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-resample-" + juce::Uuid().toString());
    juce::File source = folder.getChildFile("source.wav");
};

} // namespace

static void BM_ConvertBlock(benchmark::State& state)
{
    struct Rates
    {
        double source, target;
    };
    constexpr Rates rates[] = { { 96000.0, 48000.0 }, { 96000.0, 44100.0 }, { 44100.0, 48000.0 }, { 8000.0, 48000.0 } };
    const bool bandLimited = state.range(0) >= 4;
    const auto [source, target] = rates[state.range(0) % 4];
    const RateRatio ratio = RateRatio::Of(source, target);
    constexpr int out = 1024;
    const int in = (int) std::lround(out * ratio.Value());
    RateConverter converter(ratio, out);
    std::vector<float> input((size_t) converter.MaxInputFor(out)), output((size_t) out);
    juce::Random random(3);
    for (auto& v : input)
        v = random.nextFloat() - 0.5f;
    juce::LagrangeInterpolator lagrange;
    for (auto _ : state)
    {
        if (bandLimited)
            converter.Process(input.data(), converter.InputFor(out), output.data(), out);
        else
            lagrange.process((double) in / out, input.data(), output.data(), out, in, 0);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetLabel((juce::String(bandLimited ? "band-limited " : "Lagrange ") + juce::String(source / 1000.0) + " -> "
                    + juce::String(target / 1000.0) + " kHz")
                       .toStdString());
}
BENCHMARK(BM_ConvertBlock)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

static void BM_PadBlock(benchmark::State& state)
{
    static Material down(10, 96000.0), up(10, 44100.0);
    const auto& material = state.range(0) == 96000 ? down : up;
    constexpr int block = 512;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::TimeSliceThread thread("bench read-ahead"); // never started: the benchmark drives the steps
    FilePlayer player(thread, formats, 1);
    player.sampleRate.Set(48000.0);
    player.bufferSize.Set((uint64_t) block);
    player.path.Set(material.source.getFullPathName());
    auto& stream = player.GetFileStream();
    juce::AudioBuffer<float> pads(2, block);
    const auto step = [&] {
        if (player.position.load() + 2 * block >= player.GetLength())
            player.Play(); // restarts at 0
        for (int k = 0; k < 4 && !plexo::HasReady(stream.GetNumReady(), block) && !stream.endReached.load(); ++k)
            stream.useTimeSlice();
        pads.clear();
        player.Render(pads);
        benchmark::DoNotOptimize(pads.getReadPointer(0));
    };
    player.Play();
    for (int i = 0; i < 200; ++i)
        step(); // through one restart, so every buffer has its size
    plexo::test::AllocationCounter allocations;
    for (auto _ : state)
        step();
    state.counters["allocations"] = static_cast<double>(allocations.Count());
}
BENCHMARK(BM_PadBlock)->Arg(96000)->Arg(44100)->Unit(benchmark::kMicrosecond);

static void BM_ExportResampled(benchmark::State& state)
{
    constexpr int seconds = 60;
    const Material material(seconds, (double) state.range(0));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::TimeSliceThread thread("bench export");
    thread.startThread();
    double total = 0.0;
    int runs = 0;
    {
        AudioExporter exporter(thread, formats);
        exporter.settings.Set({ ".wav", 48000.0, 0, 24, 0 });
        for (auto _ : state)
        {
            const double taken = plexo::bench::TimeOneExport(exporter, material.source, material.folder.getChildFile("out.wav"), false);
            total += std::abs(taken);
            ++runs;
            if (taken < 0.0)
                state.SkipWithError("no output");
        }
    }
    thread.stopThread(4000);
    state.counters["x_realtime"] = seconds / (total / juce::jmax(1, runs));
}
BENCHMARK(BM_ExportResampled)->Arg(96000)->Arg(44100)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
