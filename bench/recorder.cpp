// The recorder's audio-thread cost: one 13-channel block of 128 samples into eight open track writers.
// Budget: 1 % of 2.67 ms (48 kHz, 128 samples), with no allocation.
//
// budget: BM_WriteBlock time < 26.7 us
// budget: BM_WriteBlock allocations <= 0
//
// A marker press on the window's thread, at the 10th, the 10,000th and the 131,072nd (the last a recording
// keeps) marker: the same cost at every size, and never a frame (5 ms) at the worst press.
//
// budget: BM_MarkerPress time < 5 ms
// budget: BM_MarkerPress worst_us < 5000
// budget: BM_MarkerPress/131072 time < 10 x BM_MarkerPress/10

#include "JuceBenchmarkMain.h"
#include "recording/MultiTrackRecorder.h"
#include "AllocationCounter.h"

#include <algorithm>
#include <chrono>

static void BM_WriteBlock(benchmark::State& st)
{
    const int block = static_cast<int>(st.range(0));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-recorder-" + juce::Uuid().toString());
    folder.createDirectory();
    {
        juce::TimeSliceThread background("bench background");
        MultiTrackRecorder recorder(background, formats, folder.getFullPathName());
        recorder.extension.Set(".wav");
        const int counts[] = { 1, 2, 0, 2, 2, 2, 2, 2 };
        for (int i = 0; i < 8; ++i)
        {
            auto& t = recorder.GetTrack(i);
            t.sampleRate.Set(48000.0);
            t.bufferSize.Set((uint64_t) block);
            t.numChannels.Set((uint64_t) counts[i]);
            t.name.Set("Track " + juce::String(i));
            t.enabled.Set(counts[i] > 0);
        }
        recorder.Start();
        juce::AudioBuffer<float> b(13, block);
        for (int ch = 0; ch < 13; ++ch)
            for (int s = 0; s < block; ++s)
                b.setSample(ch, s, 0.1f * std::sin(0.01f * (float) (s + ch)));
        recorder.WriteBlock(b);

        plexo::test::AllocationCounter allocations;
        size_t counted = 0; // allocations inside WriteBlock only, not in the drains between
        int sinceDrain = 0;
        for (auto _ : st)
        {
            recorder.WriteBlock(b);
            if (++sinceDrain == 256) // keep up with the disk as real time would, outside the timing
            {
                st.PauseTiming();
                counted += allocations.Count();
                for (auto& w : recorder.writers)
                    w->useTimeSlice();
                sinceDrain = 0;
                allocations.Reset();
                st.ResumeTiming();
            }
        }
        st.counters["allocations"] = static_cast<double>(counted + allocations.Count());
        st.counters["dropped"] = static_cast<double>(recorder.GetDroppedSamples(7));
        recorder.Stop();
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_WriteBlock)->Name("BM_WriteBlock/13ch")->Arg(128)->Unit(benchmark::kMicrosecond);

static void BM_MarkerPress(benchmark::State& st)
{
    const auto markers = static_cast<int>(st.range(0)); // the press makes this many
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("plexo-bench-markers-" + juce::Uuid().toString());
    folder.createDirectory();
    {
        juce::TimeSliceThread background("bench background");
        MultiTrackRecorder recorder(background, formats, folder.getFullPathName());
        recorder.extension.Set(".wav");
        auto& t = recorder.GetTrack(7);
        t.sampleRate.Set(48000.0);
        t.bufferSize.Set(128);
        t.numChannels.Set(2);
        t.name.Set("Stereo Mix");
        t.enabled.Set(true);
        recorder.Start();
        for (int i = 0; i < markers - 1; ++i)
            recorder.AddMarker();
        recorder.FlushMarkers();

        double worst = 0.0;
        for (auto _ : st)
        {
            const auto before = std::chrono::steady_clock::now();
            recorder.AddMarker();
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - before;
            worst = std::max(worst, took.count());
            st.PauseTiming();
            recorder.markers.markers.pop_back(); // the next press is at the same count again
            st.ResumeTiming();
        }
        st.counters["worst_us"] = worst;
        st.counters["markers"] = static_cast<double>(recorder.markers.markers.size() + 1);
        recorder.FlushMarkers();
        recorder.Stop();
    }
    folder.deleteRecursively();
}
BENCHMARK(BM_MarkerPress)->Arg(10)->Arg(10000)->Arg(131072)->Unit(benchmark::kMicrosecond);

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
