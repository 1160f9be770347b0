// Cost of the lock-free ring on the audio thread: one stereo block written and read back.

#include "audio/streams/CircularAudioBuffer.h"

#include "AllocationCounter.h"

#include "BenchmarkMain.h"

static void BM_RingWriteRead(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CircularAudioBuffer ring(4 * n < 1024 ? 1024 : 4 * n, 2);
    juce::AudioBuffer<float> in(2, n), out(2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            in.setSample(ch, i, static_cast<float>(i) * 0.001f);
    ring.Write(in);
    ring.Read(out); // warm up

    plexo::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        ring.Write(in);
        ring.Read(out);
        benchmark::DoNotOptimize(out.getReadPointer(0));
    }
    state.counters["allocations"] = static_cast<double>(allocations.Count());
}
BENCHMARK(BM_RingWriteRead)->Arg(128)->Arg(512);

PLEXO_BENCHMARK_MAIN();
