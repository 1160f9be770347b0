// The mixer view's two busy moments over an engine on fakes: the record panel's 50 ms tick with six strips
// and meters that change every tick, alone and with a stereo channel's details open over the strips (target:
// mean under 2 % of the tick, 1 ms; p99 printed), and a rebuild
// of the same strips after a layout change (target: under one 60 Hz frame, 16.7 ms).
//
// budget: BM_RecordPanelTick mean_us < 1000 us
// budget: BM_LayoutRebuild time < 16.7 ms

#include "app/EngineTestSupport.h"
#include "mixer/Mixer.h"
#include "ui/main/RecordPanel.h"
#include "ui/mixer/ShowDetailsOverlay.h"

#include "JuceBenchmarkMain.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

struct MixerViewBench
{
    MixerViewBench()
    {
        rig.Build();
        auto& s = *rig.engine->session;
        for (int i = 0; i < 4; ++i)
        {
            auto& c = s.audioDeviceChannels[size_t(i)];
            c.uid.Set(ChannelUID { { i + 1, 15 }, 1 });
            c.product.Set(90);
            c.connected.Set(true);
            c.position.Set(i);
        }
        for (int i = 0; i < 2; ++i)
        {
            auto& v = s.virtualChannels[size_t(i)];
            v.uid.Set(ChannelUID { { 20 + i, 0 }, 3 });
            v.position.Set(4 + i);
        }
        auto& e = *rig.engine;
        overlay = std::make_unique<ShowDetailsOverlay>(s, *e.mixer);
        panel = std::make_unique<RecordPanel>(*e.mixer, *e.hidDevices, s, *e.kadraPads, *e.recorder,
                                              *e.soundPadAssigner, *e.formatManager, *overlay, *e.audioIODevices,
                                              menu);
        panel->setSize(1300, 443);
    }

    plexo::test::EngineRig rig;
    sigslot::signal_st<MainMenuOption> menu;
    std::unique_ptr<ShowDetailsOverlay> overlay;
    std::unique_ptr<RecordPanel> panel;

    ~MixerViewBench()
    {
        panel.reset();
        overlay.reset();
    }
};

void Report(benchmark::State& state, std::vector<double>& us, double budgetUs)
{
    std::sort(us.begin(), us.end());
    if (us.empty())
        return;
    double sum = 0.0;
    for (double v : us)
        sum += v;
    state.counters["mean_us"] = sum / double(us.size());
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["budget_us"] = budgetUs;
}

/** Gives every meter a new reading, as the audio thread does between ticks. */
void MoveMeters(MixerViewBench& bench, float& level)
{
    level = level > 0.9f ? 0.01f : level + 0.07f;
    for (auto& [type, meters] : bench.rig.engine->mixer->channelMeters)
        for (auto& m : meters)
        {
            m.peak.store(level);
            m.level.store(level * 0.8f);
        }
}

void BM_RecordPanelTick(benchmark::State& state, bool overlayOpen)
{
    MixerViewBench bench;
    if (overlayOpen)
    {
        auto& s = *bench.rig.engine->session;
        s.audioDeviceChannels[0].stereo.Set(true);
        bench.overlay->setSize(1300, 700);
        bench.overlay->target.Set(kDeviceChannel1);
        const auto& readings = bench.overlay->details->pages.at(kDeviceChannel1)->subPanel->meterPanel->readings;
        if (!bench.overlay->isVisible() || readings.size() != 2)
        {
            state.SkipWithError("the details of a stereo channel did not open");
            return;
        }
    }
    std::vector<double> us;
    float level = 0.0f;
    for (auto _ : state)
    {
        MoveMeters(bench, level);
        const auto t0 = std::chrono::steady_clock::now();
        bench.panel->timerCallback();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Report(state, us, 1000.0);
}

void BM_LayoutRebuild(benchmark::State& state)
{
    MixerViewBench bench;
    std::vector<double> us;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        bench.panel->mixerPanel->RebuildStrips();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Report(state, us, 16700.0);
}

// The same tick with the details open on a series microphone's Brisa page in advanced mode, compressor
// panel shown, a knob moving every tick so each tick writes the record once.
void BM_RecordPanelTickBrisaAdvanced(benchmark::State& state)
{
    MixerViewBench bench;
    auto& c = bench.rig.engine->session->audioDeviceChannels[0];
    c.uid.Set(ChannelUID { { 1, 17 }, 1 });
    c.product.Set(51);
    c.supportsBrisaFx.Set(true);
    CompressorParams record;
    record.mode = 1;
    record.gen1 = { -20.0f, 4.0f, 5.0f, 0.5f, 0.3f, 6.0f, 1 };
    record.enabled = 1;
    c.compressor.Set(record);
    bench.overlay->setSize(1300, 700);
    bench.overlay->target.Set(kDeviceChannel1);
    auto& brisa = *bench.overlay->details->pages.at(kDeviceChannel1)->brisaPanel;
    brisa.page.Set(kCompressorPage);
    brisa.advanced.Set(true);
    auto* threshold = brisa.Panel(kCompressorPage)->Knob(0);
    if (!brisa.isVisible() || threshold == nullptr)
    {
        state.SkipWithError("the compressor panel of the Brisa page did not open");
        return;
    }
    std::vector<double> us;
    int writes = 0;
    sigslot::scoped_connection counted = c.compressor.Changed.connect([&] { ++writes; });
    int step = 0;
    float level = 0.0f;
    for (auto _ : state)
    {
        step = (step + 1) % 60;
        threshold->setValue(0.2 + 0.01 * step, juce::sendNotificationSync);
        MoveMeters(bench, level);
        const auto t0 = std::chrono::steady_clock::now();
        bench.panel->timerCallback();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Report(state, us, 1000.0);
    state.counters["record_writes_per_tick"] = us.empty() ? 0.0 : double(writes) / double(us.size());
}
BENCHMARK(BM_RecordPanelTickBrisaAdvanced)
    ->Name("BM_RecordPanelTick/brisaAdvanced")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(1000);

} // namespace

BENCHMARK_CAPTURE(BM_RecordPanelTick, stripsOnly, false)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK_CAPTURE(BM_RecordPanelTick, overlayOpen, true)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_LayoutRebuild)->Unit(benchmark::kMicrosecond)->Iterations(50);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
