// The message-thread time of a full rebuild of the recordings list (500 rows, labels buffered to images):
// together with the library's own rebuild it bounds an activation with 500 recordings. Target: 100 ms or
// less.
//
// budget: BM_ListRebuild time <= 100 ms

#include "JuceBenchmarkMain.h"
#include "ui/recordings/Recordings.h"

static void BM_ListRebuild(benchmark::State& st)
{
    const int count = static_cast<int>(st.range(0));
    juce::AudioFormatManager formats;
    Property<int32_t> counter { 0 };
    juce::TimeSliceThread thread("bench scan");
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-list-" + juce::Uuid().toString());
    folder.createDirectory();
    {
        PodcastsContent library(formats, counter, thread, folder);
        for (int i = 0; i < count; ++i)
        {
            PodcastsContent::Item item;
            item.uid = i;
            item.name = "Episode " + juce::String(i);
            item.colour = static_cast<int32_t>(PodcastsContent::palette[(size_t) i % 12]);
            item.duration = 3600.0f;
            item.creation = 1767225600000 + i;
            library.items.push_back(item);
        }
        FilePlayer player(thread, formats, 0);
        Recordings list(library, player);
        list.setSize(341, 800);
        for (auto _ : st)
            list.OnContentChanged(PodcastsContent::allItems);
        st.counters["rows"] = list.GetNumItems();
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_ListRebuild)->Arg(500)->Unit(benchmark::kMillisecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
