// Cost of the observable property on its hot paths: an unchanged Set, and a String change heard by 8 slots.

#include "core/Property.h"

#include "AllocationCounter.h"

#include "BenchmarkMain.h"
#include <juce_core/juce_core.h>

#include <vector>

// Both benchmarks set up their property first and create the allocation counter just before the
// loop, to keep setup out of the reported count.
static void BM_SetUnchangedFloat(benchmark::State& state)
{
    Property<float> p(0.5f);
    plexo::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        p.Set(0.5f);
        benchmark::DoNotOptimize(p.Get());
    }
    state.counters["allocations"] = static_cast<double>(allocations.Count());
}
BENCHMARK(BM_SetUnchangedFloat);

static void BM_StringChangeTo8Slots(benchmark::State& state)
{
    Property<juce::String> p(juce::String("Channel"));
    // A scoped connection disconnects when destroyed, so this vector has to outlive the loop for
    // the slots to keep hearing changes.
    std::vector<sigslot::scoped_connection> slots;
    std::size_t total = 0;
    for (int i = 0; i < 8; ++i)
        slots.emplace_back(p.Changed.connect([&total](const juce::String& s) { total += (size_t) s.length(); }));
    const juce::String a("Microphone A"), b("Microphone B");
    bool flip = false;
    p.Set(a); // warm up
    plexo::test::AllocationCounter allocations;
    for (auto _ : state)
    {
        // The warm-up left a in place and flip starts false, so passes set b, a, b and so on: no
        // Set repeats the stored value.
        p.Set(flip ? a : b);
        flip = !flip;
    }
    benchmark::DoNotOptimize(total);
    state.counters["allocations"] = static_cast<double>(allocations.Count());
}
BENCHMARK(BM_StringChangeTo8Slots);

PLEXO_BENCHMARK_MAIN();
