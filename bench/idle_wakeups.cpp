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
// budget: IdleWakeUps wakeups_per_s < 100
// budget: IdleWakeUps cpu_percent_of_core < 1 %

#include "app/ApplicationSettings.h"
#include "app/TaloPlexoEngine.h"
#include "pads/TaloPlexoKadraPads.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/PlexoAppUpdater.h"

#include "JuceBenchmarkMain.h"
#include "PadBenchSounds.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <unistd.h>

namespace juce {
// JUCE's own blocking wait for the next message (declared in its message manager's source).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

/** Runs the message loop as the application does (blocking, not polled) until `done`. JUCE's own dispatch
    loop cannot be run again once stopped, so every repetition would end at once and measure nothing. */
void RunMessageLoopUntil(const bool& done)
{
    while (!done)
        juce::dispatchNextMessageOnSystemQueue(false);
}

struct ThreadSample
{
    juce::String name;
    long long switches = 0;
    long long cpuTicks = 0; // user and system time, in clock ticks
};

std::map<juce::String, ThreadSample> ReadThreads()
{
    std::map<juce::String, ThreadSample> threads;
    for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    {
        ThreadSample s;
        s.name = task.getChildFile("comm").loadFileAsString().trim();
        juce::StringArray lines;
        lines.addLines(task.getChildFile("status").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith("voluntary_ctxt_switches:"))
                s.switches = line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
        // stat: the fields after the name in parentheses; utime and stime are the 14th and 15th fields.
        const auto stat = juce::StringArray::fromTokens(
            task.getChildFile("stat").loadFileAsString().fromLastOccurrenceOf(")", false, false), " ", "");
        if (stat.size() > 13)
            s.cpuTicks = stat[11].getLargeIntValue() + stat[12].getLargeIntValue();
        threads[task.getFileName()] = s;
    }
    return threads;
}

double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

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
        {
            // The message loop runs as the application's does (blocking, not polled); start-up settles for
            // 2 s (rings fill, the first scans run), then 10 s are measured.
            std::map<juce::String, ThreadSample> before, after;
            double cpuBefore = 0.0, cpu = 0.0;
            bool done = false;
            juce::Timer::callAfterDelay(2000, [&] {
                before = ReadThreads();
                cpuBefore = ProcessCpuSeconds();
            });
            juce::Timer::callAfterDelay(static_cast<int>(2000 + seconds * 1000), [&] {
                cpu = ProcessCpuSeconds() - cpuBefore;
                after = ReadThreads();
                done = true;
            });
            RunMessageLoopUntil(done);

            double total = 0.0;
            double audioClock = 0.0;
            const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
            for (const auto& [tid, s] : after)
            {
                const auto was = before.find(tid);
                const double perSecond =
                    static_cast<double>(s.switches - (was != before.end() ? was->second.switches : 0)) / seconds;
                // CPU of the thread in percent of a core (clock ticks are coarse: 0.1 % steps over 10 s).
                const double cpuPercent = 100.0
                                          * static_cast<double>(s.cpuTicks - (was != before.end() ? was->second.cpuTicks : 0))
                                          / ticksPerSecond / seconds;
                if (cpuPercent > 0.0)
                    state.counters[("cpu% " + s.name + " " + tid).toStdString()] = cpuPercent;
                if (s.name == "Audio clock")
                {
                    audioClock += perSecond;
                    continue;
                }
                total += perSecond;
                if (perSecond >= 1.0)
                    state.counters[(s.name + " " + tid).toStdString()] = perSecond;
            }
            state.counters["wakeups_per_s"] = total;
            state.counters["audio_clock_per_s"] = audioClock;
            state.counters["cpu_percent_of_core"] = 100.0 * cpu / seconds;
        }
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
