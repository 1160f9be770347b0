#pragma once
// What a process costs while nothing happens, measured from inside it: the message loop runs as the
// application's does (blocking, not polled) while the voluntary context switches of every thread (from
// /proc/self/task/*/status) and the CPU time of the process are counted over a stretch of time, after a
// settling time. Reported per thread as well (wake-ups and CPU), so a source can be found by its thread's name.
// Load-independent: a wake-up is counted whatever the machine's load, and CPU time is the process's own.
// The audio clock (the software clock that runs the mix when no device drives it) is reported apart.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <ctime>
#include <map>
#include <unistd.h>

namespace juce {
// JUCE's own blocking wait for the next message (declared in its message manager's source).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace plexo::bench {

/** Runs the message loop as the application does (blocking, not polled) until `done`. JUCE's own dispatch
    loop cannot be run again once stopped, so every repetition would end at once and measure nothing. */
inline void RunMessageLoopUntil(const bool& done)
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

inline std::map<juce::String, ThreadSample> ReadThreads()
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

inline double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/** Lets the process settle for settleMs, then measures `seconds` and sets the state's counters:
    wakeups_per_s (every thread but the audio clock), audio_clock_per_s, cpu_percent_of_core, and per thread
    "<name> <tid>" (wake-ups a second, from 1 up) and "cpu% <name> <tid>" (above 0). */
inline void MeasureIdle(benchmark::State& state, double seconds, int settleMs = 2000)
{
    std::map<juce::String, ThreadSample> before, after;
    double cpuBefore = 0.0, cpu = 0.0;
    bool done = false;
    juce::Timer::callAfterDelay(settleMs, [&] {
        before = ReadThreads();
        cpuBefore = ProcessCpuSeconds();
    });
    juce::Timer::callAfterDelay(static_cast<int>(settleMs + seconds * 1000), [&] {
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

} // namespace plexo::bench
