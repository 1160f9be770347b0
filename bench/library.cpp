// The message-thread stall of one change report of the recordings list: a rebuild over 500 recording folders
// that all hold a "Meta.xml". Target: 100 ms or less.

#include "JuceBenchmarkMain.h"
#include "recording/PodcastsContent.h"

static void BM_Rebuild(benchmark::State& st)
{
    const int count = static_cast<int>(st.range(0));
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
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        Property<int32_t> counter { 0 };
        juce::TimeSliceThread thread("bench scan");
        thread.startThread();
        PodcastsContent library(formats, counter, thread, folder);
        while (library.contents.isStillLoading())
            juce::Thread::sleep(5);
        for (auto _ : st)
            library.changeListenerCallback(&library.contents);
        st.counters["items"] = static_cast<double>(library.items.size());
        thread.stopThread(2000);
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_Rebuild)->Arg(500)->Unit(benchmark::kMillisecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
