// The recorder's audio-thread cost: one 13-channel block of 128 samples into eight open track writers.
// Budget: 1 % of 2.67 ms (48 kHz, 128 samples), with no allocation.
//
// budget: BM_WriteBlock time < 26.7 us
// budget: BM_WriteBlock allocations <= 0

#include "JuceBenchmarkMain.h"
#include "recording/MultiTrackRecorder.h"
#include "AllocationCounter.h"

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

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
