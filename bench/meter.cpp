// A round of the channel strips' 50 ms poll: 16 stereo vertical meters (10 x 200) fed from meter cells and
// painted. Target: under 2% of the 50 ms poll (1 ms) a round.
//
// budget: BM_SixteenStereoMetersPollAndPaint percent_of_poll < 2 %

#include "mixer/Meter.h"
#include "ui/toolkit/MeterComponent.h"

#include "JuceBenchmarkMain.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

static void BM_SixteenStereoMetersPollAndPaint(benchmark::State& state)
{
    constexpr int numMeters = 16;
    std::vector<std::unique_ptr<MeterComponent>> meters;
    std::array<Meter, numMeters * 2> cells;
    for (int i = 0; i < numMeters; ++i)
    {
        auto meter = std::make_unique<MeterComponent>(MeterComponent::Vertical);
        meter->stereo.Set(true);
        meter->barGap.Set(2);
        meter->setBounds(0, 0, 10, 200);
        meters.push_back(std::move(meter));
    }
    juce::Image canvas(juce::Image::ARGB, 10, 200, true);
    juce::Graphics g(canvas);
    int round = 0;
    for (auto _ : state)
    {
        // The audio thread's followers move every round, so every bar repaints.
        for (std::size_t c = 0; c < cells.size(); ++c)
        {
            const float level = 0.5f + 0.45f * std::sin(float(round) * 0.7f + float(c));
            cells[c].level.store(level);
            cells[c].peak.store(std::min(1.0f, level * 1.2f));
        }
        for (int i = 0; i < numMeters; ++i)
        {
            auto& meter = *meters[size_t(i)];
            const auto& left = cells[size_t(i) * 2];
            const auto& right = cells[size_t(i) * 2 + 1];
            meter.SetLevels({ left.GetLevel(), right.GetLevel() });
            meter.SetPeakLevels({ left.GetPeak(), right.GetPeak() });
            meter.paint(g);
        }
        ++round;
    }
    // Per round as a share of the 50 ms poll: iteration time / 50 ms x 100 (the target is below 2).
    state.counters["percent_of_poll"] =
        benchmark::Counter(0.050 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SixteenStereoMetersPollAndPaint)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
