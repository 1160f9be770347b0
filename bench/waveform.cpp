// The waveform thumbnail: filling the overview of a 10-minute 48 kHz stereo WAV (width 1000, column 6;
// target under 0.5% of its duration, 3 s), filling the scrolling view's three pages (column 11, 10 s a
// screen; target under 2% of the 30 s they cover, 600 ms), and painting a filled 1000 x 100 view (target
// under 2% of the 50 ms tick, 1 ms). Repaint posts per fill are counted.
//
// budget: BM_OverviewFill percent_of_covered_time < 0.5 %
// budget: BM_ScrollingFill percent_of_covered_time < 2 %
// budget: BM_PaintFilledView percent_of_50ms_tick < 2 %

#include "ui/toolkit/WaveformThumbnail.h"

#include "JuceBenchmarkMain.h"
#include "TestAudioFiles.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

/** The test file, deleted when the program ends. */
struct BenchFile
{
    juce::File file;
    ~BenchFile() { file.deleteFile(); }
};

const juce::File& TenMinuteFile()
{
    static const BenchFile bench { [] {
        auto f = juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getChildFile("bench-waveform-" + juce::String(juce::Time::currentTimeMillis()) + ".wav");
        plexo::test::WriteTestWav(f, 48000.0, 2, 48000LL * 600, [](int ch, juce::int64 i) {
            return 0.4f * std::sin(float(i % 48000) * 0.02f + float(ch)) * (0.5f + 0.5f * std::sin(float(i) * 1.0e-5f));
        });
        return f;
    }() };
    return bench.file;
}

struct Fill
{
    explicit Fill(juce::AudioFormatManager& formats, int columnWidth, double zoom) : view(formats, nullptr)
    {
        view.columnWidth.Set(columnWidth);
        view.sampleRate.Set(48000.0);
        view.pixelsPerMillisecond.Set(zoom);
        view.setBounds(0, 0, 1000, 100);
    }

    void Run()
    {
        view.file.Set(TenMinuteFile().getFullPathName());
        while (!view.IsFilled())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    WaveformThumbnail view;
};

void FillBenchmark(benchmark::State& state, int columnWidth, double zoom, double coveredSeconds)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    TenMinuteFile();
    double requests = 0;
    for (auto _ : state)
    {
        Fill fill(formats, columnWidth, zoom);
        fill.Run();
        requests += double(fill.view.GetRepaintRequests());
    }
    state.counters["posts_per_fill"] = requests / double(state.iterations());
    state.counters["percent_of_covered_time"] =
        benchmark::Counter(coveredSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

static void BM_OverviewFill(benchmark::State& state)
{
    // The whole 600 s across 1000 pixels.
    FillBenchmark(state, 6, 1000.0 / 600000.0, 600.0);
}
BENCHMARK(BM_OverviewFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ScrollingFill(benchmark::State& state)
{
    // 10 s a screen; the three pages cover 30 s.
    FillBenchmark(state, 11, 1000.0 / 10000.0, 30.0);
}
BENCHMARK(BM_ScrollingFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_PaintFilledView(benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Fill fill(formats, 11, 1000.0 / 10000.0);
    fill.view.playHeadX.Set(500);
    fill.view.position.Set(48000 * 60);
    fill.Run();
    juce::Image canvas(juce::Image::ARGB, 1000, 100, true);
    juce::Graphics g(canvas);
    for (auto _ : state)
        fill.view.paint(g);
    state.counters["percent_of_50ms_tick"] =
        benchmark::Counter(0.050 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintFilledView)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
