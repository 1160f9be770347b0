// The processing graphs on the message thread.
// - CompressorGraph::UpdateCurve (67 points, flattening, nearest-point search), run on each 50 ms level set:
//   target under 0.2% of the period (100 us).
// - One round of the channel details view's 50 ms poll: a level set and paint of the compressor, noise gate (one
//   tick) and exciter graphs at 300 x 150: target under 2% of the period together (1 ms).
// - An EqGraph paint 1000 px wide with three bands: target under 6% of a 60 Hz frame (1 ms).
//
// budget: BM_CompressorUpdateCurve time < 100 us
// budget: BM_DetailsPollCompressorGateExciter time < 1 ms
// budget: BM_EqPaint1000WithThreeBands time < 1 ms

#include "ui/toolkit/BrisaExciterGraph.h"
#include "ui/toolkit/CompressorGraph.h"
#include "ui/toolkit/FilterGraphs.h"
#include "ui/toolkit/NoiseGateGraph.h"

#include "JuceBenchmarkMain.h"

#include <cmath>

namespace {

const juce::Colour graphColour(0xffbdff00);

/** A level that moves every round, as a talking voice does. */
float LevelAt(int round)
{
    return std::pow(10.0f, (-30.0f + 20.0f * std::sin(float(round) * 0.37f)) / 20.0f);
}

} // namespace

static void BM_CompressorUpdateCurve(benchmark::State& state)
{
    CompressorGraph graph(graphColour);
    graph.setSize(300, 150);
    graph.threshold.Set(-20.0f);
    graph.ratio.Set(4.0f);
    graph.gain.Set(3.0f);
    int round = 0;
    for (auto _ : state)
    {
        graph.level.Set(LevelAt(++round)); // runs UpdateCurve
        benchmark::DoNotOptimize(graph.GetDot());
    }
}
BENCHMARK(BM_CompressorUpdateCurve)->Unit(benchmark::kMicrosecond);

static void BM_DetailsPollCompressorGateExciter(benchmark::State& state)
{
    CompressorGraph compressor(graphColour);
    NoiseGateGraph gate(graphColour);
    BrisaExciterGraph exciter(graphColour);
    for (juce::Component* c : { static_cast<juce::Component*>(&compressor), static_cast<juce::Component*>(&gate),
                                static_cast<juce::Component*>(&exciter) })
        c->setSize(300, 150);
    compressor.threshold.Set(-20.0f);
    compressor.ratio.Set(4.0f);
    gate.shown.Set(true);
    gate.threshold.Set(-30.0f);
    gate.hysteresis.Set(0.3f);
    exciter.bassoloAmount.Set(0.7f);
    exciter.bassoloTune.Set(0.5f);
    exciter.sheenexAmount.Set(0.5f);
    exciter.sheenexTune.Set(0.5f);
    exciter.bassoloOn.Set(true);
    exciter.sheenexOn.Set(true);
    for (int i = 0; i < 100; ++i)
    {
        gate.level.Set(LevelAt(i));
        gate.timerCallback();
    }

    juce::Image canvas(juce::Image::ARGB, 300, 150, true);
    int round = 0;
    for (auto _ : state)
    {
        const float level = LevelAt(++round);
        juce::Graphics g(canvas);
        compressor.level.Set(level);
        compressor.paint(g);
        gate.level.Set(level);
        gate.timerCallback();
        gate.paint(g);
        exciter.level.Set(level);
        exciter.paint(g);
    }
    gate.shown.Set(false);
}
BENCHMARK(BM_DetailsPollCompressorGateExciter)->Unit(benchmark::kMicrosecond);

static void BM_EqPaint1000WithThreeBands(benchmark::State& state)
{
    EqGraph eq(graphColour);
    eq.setSize(1000, 150);
    const float bands[3][3] = { { 120.0f, 1.0f, 6.0f }, { 1000.0f, 2.0f, -8.0f }, { 8000.0f, 0.7f, 4.0f } };
    Property<float>* props[3][3] = { { &eq.band1Frequency, &eq.band1Q, &eq.band1Gain },
                                     { &eq.band2Frequency, &eq.band2Q, &eq.band2Gain },
                                     { &eq.band3Frequency, &eq.band3Q, &eq.band3Gain } };
    for (int b = 0; b < 3; ++b)
        for (int p = 0; p < 3; ++p)
            props[b][p]->Set(bands[b][p]);
    eq.band1Enabled.Set(true);
    eq.band2Enabled.Set(true);
    eq.band3Enabled.Set(true);

    juce::Image canvas(juce::Image::ARGB, 1000, 150, true);
    for (auto _ : state)
    {
        juce::Graphics g(canvas);
        eq.paint(g);
    }
}
BENCHMARK(BM_EqPaint1000WithThreeBands)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE();
