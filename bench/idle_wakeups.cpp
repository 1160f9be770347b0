// What the application costs while nothing happens: the engine on this machine's audio and HID layers with no
// device of ours, its 64 Sound pads loaded and none playing, the message loop running. Over 10 s it counts
// the voluntary context switches of every thread of the process (from /proc/self/task/*/status) and the CPU
// time the process used. The goal is under 100 wake-ups a second and under 1 % of one core.
// Reported per thread as well (wake-ups and CPU), so a source can be found by its thread's name. Every
// repetition measures afresh.
// Not counted among the wake-ups (reported apart): the audio clock that runs the mix when no device drives
// it, at the block rate while anything sounds and in bursts while all is quiet. No window here.
// rest_shortcut:1 is the application as it runs; rest_shortcut:0 renders every block of the quiet console in
// full (the cost before silence at rest was written without running the stages), for comparison.
//
// budget: IdleWakeUps/rest_shortcut:1 wakeups_per_s < 100
// budget: IdleWakeUps/rest_shortcut:1 cpu_percent_of_core < 1 %

#include "app/ApplicationSettings.h"
#include "app/TaloPlexoEngine.h"
#include "pads/TaloPlexoKadraPads.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/PlexoAppUpdater.h"

#include "JuceBenchmarkMain.h"
#include "IdleMeasure.h"
#include "PadBenchSounds.h"

#include <cstdlib>

static void IdleWakeUps(benchmark::State& state)
{
    const double seconds = 10.0;
    const auto home = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("plexo-bench-idle-" + juce::Uuid().toString());
    home.getChildFile("settings").createDirectory();
    const juce::String oldHome = juce::SystemStats::getEnvironmentVariable("HOME", {});
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    plexo::bench::PadBenchSounds sounds;
    {
        ApplicationSettings settings { home.getChildFile("settings") };
        Property<bool> suspended { false };
        PlexoAppUpdater appUpdater { {}, {}, plexo::Clock::System() };
        FirmwareDataOTA firmwareData { {}, {}, {}, false, {}, plexo::Clock::System() };
        TaloPlexoEngine engine(settings, suspended, appUpdater, firmwareData, TaloPlexoEngine::Services());
        for (int i = 0; i < KadraPads::numPads; ++i)
        {
            auto& pad = engine.kadraPads->GetPad(i);
            pad.mode.Set(KadraPad::ModeType::Sound);
            pad.soundPath.Set(sounds.paths[i % sounds.paths.size()]);
        }
        engine.mixer->restShortcut.store(state.range(0) != 0);
        for (auto _ : state)
            // Start-up settles for 2 s (rings fill, the first scans run), then 10 s are measured.
            plexo::bench::MeasureIdle(state, seconds);
    }
    setenv("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}
BENCHMARK(IdleWakeUps)
    ->ArgName("rest_shortcut")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
