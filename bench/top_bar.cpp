// The top bar's two timers over an engine on fakes: the 50 ms tick with eight enabled tracks and a master
// meter that changes every tick (target: under 1 % of the tick, 0.5 ms), and the 500 ms free-space check,
// one statvfs of the temporary folder (target: under 1 % of the period, 5 ms).
//
// budget: BM_TopBarTick percent_of_tick < 1 %
// budget: BM_CheckFreeSpace percent_of_period < 1 %

#include "app/EngineTestSupport.h"
#include "mixer/Mixer.h"
#include "platform/volumes/LinuxVolumeService.h"
#include "ui/main/Top.h"

#include "JuceBenchmarkMain.h"

namespace {

void BM_TopBarTick(benchmark::State& state)
{
    plexo::test::EngineRig rig;
    rig.Build();
    auto& e = *rig.engine;
    for (auto& track : e.recorder->tracks)
        track->enabled.Set(true);
    sigslot::signal_st<MainMenuOption> menu;
    sigslot::signal_st<> keyDelete;
    Property<bool> shown { false }, active { false };
    TaloPlexoKeyListener keys { e, keyDelete };
    auto top = std::make_unique<Top>(*e.mixer, *e.recorder, *e.hidDevices, *e.firmwareUpdater, *e.session, keys,
                                     menu, e.uiMode, shown, active);
    top->setSize(990, 76);
    float level = 0.0f;
    for (auto _ : state)
    {
        level = level > 0.9f ? 0.01f : level + 0.07f;
        for (auto& m : e.mixer->masterMeter)
        {
            m.level.store(level);
            m.peak.store(level);
        }
        top->timerCallback(Top::meterTimer);
    }
    top.reset();
    state.counters["percent_of_tick"] =
        benchmark::Counter(0.050 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TopBarTick)->Unit(benchmark::kMicrosecond);

void BM_CheckFreeSpace(benchmark::State& state)
{
    plexo::volumes::LinuxVolumeService volumes;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);
    for (auto _ : state)
        benchmark::DoNotOptimize(volumes.BytesFree(folder));
    state.counters["percent_of_period"] =
        benchmark::Counter(0.500 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckFreeSpace)->Unit(benchmark::kMicrosecond);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
