// The recordings library's scan of its folder, as start-up and the end of a recording run it.
// BM_Scan: one whole pass over N recording folders that each hold a "Meta.xml", from refresh until the list
// is in place on the message thread. Targets: 5,000 folders in 5 s or less, 1,000 vs 5,000 within 6x, and
// no message-thread stall longer than 16.7 ms during the pass ("stall_ms": the longest time a tick of a 1 ms
// message-thread heartbeat waited to run; "idle_stall_ms": the same over as long a time with nothing
// scanning, the part a loaded machine gives by itself).
// BM_QuitDuringScan: how long the library takes to go away in the middle of a 5,000-folder pass.
//
// budget: BM_Scan/5000/ time <= 5 s
// budget: BM_Scan/5000/ time <= 6 x BM_Scan/1000/
// budget: BM_Scan/ stall_ms <= 16.7 ms

#include "JuceBenchmarkMain.h"
#include "MessageThreadHeartbeat.h"
#include "recording/PodcastsContent.h"

#include <atomic>

namespace {

juce::File MakeLibrary(int count)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-library-" + juce::Uuid().toString());
    folder.createDirectory();
    for (int i = 0; i < count; ++i)
    {
        const auto dir = folder.getChildFile("01-01-26-" + juce::String(i));
        dir.createDirectory();
        PodcastsContent::Item item;
        item.uid = i;
        item.name = "Episode " + juce::String(i);
        item.path = dir.getChildFile("Stereo Mix.wav").getFullPathName();
        item.colour = static_cast<int32_t>(PodcastsContent::palette[(size_t) i % 12]);
        item.duration = 3600.0f;
        item.creation = 1767225600000 + i;
        item.Save(dir.getChildFile("Meta.xml").getFullPathName());
    }
    return folder;
}

void RunUntil(const std::function<bool()>& done)
{
    while (!done())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
}

} // namespace

static void BM_Scan(benchmark::State& st)
{
    const int count = static_cast<int>(st.range(0));
    const auto folder = MakeLibrary(count);
    double longestStall = 0.0, idleStall = 0.0;
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        Property<int32_t> counter { 0 };
        juce::TimeSliceThread thread("bench scan");
        thread.startThread();
        PodcastsContent library(formats, counter, thread, folder);
        RunUntil([&] { return !library.contents.isStillLoading(); }); // warms the file system's caches
        double scanMs = 0.0;
        for (auto _ : st)
        {
            plexo::bench::Heartbeat heartbeat;
            const double start = juce::Time::getMillisecondCounterHiRes();
            library.contents.refresh();
            RunUntil([&] { return !library.contents.isStillLoading(); });
            scanMs = std::max(scanMs, juce::Time::getMillisecondCounterHiRes() - start);
            longestStall = std::max(longestStall, heartbeat.LongestWaitMs());
        }
        {
            // The same wait with nothing scanning: the part of stall_ms that the machine's load alone gives.
            plexo::bench::Heartbeat heartbeat;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(scanMs) + 1);
            idleStall = heartbeat.LongestWaitMs();
        }
        st.counters["items"] = static_cast<double>(library.items.size());
        st.counters["stall_ms"] = longestStall;
        st.counters["idle_stall_ms"] = idleStall;
        thread.stopThread(2000);
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_Scan)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_QuitDuringScan(benchmark::State& st)
{
    const auto folder = MakeLibrary(5000);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Property<int32_t> counter { 0 };
    juce::TimeSliceThread thread("bench scan");
    thread.startThread();
    for (auto _ : st)
    {
        st.PauseTiming();
        std::atomic<int> reads { 0 };
        auto library = std::make_unique<PodcastsContent>(formats, counter, thread, folder);
        library->contents.onFolderRead = [&](const juce::File&) { ++reads; };
        RunUntil([&] { return reads.load() >= 2500; });
        st.ResumeTiming();
        library.reset();
    }
    thread.stopThread(2000);
    folder.deleteRecursively();
}
BENCHMARK(BM_QuitDuringScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
