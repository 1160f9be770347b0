// The level faders as the mixer strips' 50 ms poll drives them: 16 vertical faders (30 x 200) with
// LevelSliderLookAndFeel, each moved to a new value and painted. Target: a round under 1 % of the poll
// (500 us). Reported: mean per round and the share of the poll.
//
// budget: BM_FaderRound poll_share_pct < 1 %

#include "ui/toolkit/LevelSliderLookAndFeel.h"

#include "JuceBenchmarkMain.h"

#include <array>
#include <chrono>
#include <memory>

static void BM_FaderRound(benchmark::State& state)
{
    constexpr int faderCount = 16;
    LevelSliderLookAndFeel look;
    std::array<std::unique_ptr<juce::Slider>, faderCount> faders;
    for (auto& f : faders)
    {
        f = std::make_unique<juce::Slider>(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        f->setLookAndFeel(&look);
        f->setRange(0.0, 1.0, 0.01);
        f->setColour(juce::Slider::thumbColourId, juce::Colours::white);
        f->setColour(juce::Slider::trackColourId, juce::Colour(0xFF808080u));
        f->setSize(30, 200);
    }
    juce::Image canvas(juce::Image::ARGB, 30, 200, true);
    int tick = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        ++tick;
        for (int i = 0; i < faderCount; ++i)
        {
            auto& f = *faders[static_cast<size_t>(i)];
            f.setValue(((tick + i * 7) % 100) / 100.0, juce::dontSendNotification);
            juce::Graphics g(canvas);
            f.paintEntireComponent(g, false);
        }
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double perRound = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["poll_share_pct"] = perRound / 0.050 * 100.0;
    for (auto& f : faders)
        f->setLookAndFeel(nullptr);
}
BENCHMARK(BM_FaderRound)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
