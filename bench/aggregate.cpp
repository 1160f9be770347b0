// One block of the Linux aggregate: four stereo sub-devices joined with drift compensation, the six virtual
// driver devices and a monitor output that clocks it; 64 samples at 48 kHz (a 1333 us budget).
//
// budget: BM_AggregateBlock mean_us < 1333 us

#include "platform/audio/AggregateAudioIODevice.h"
#include "platform/audio/FakeAudioIODeviceType.h"
#include "platform/audio/VirtualAudioDriver.h"

#include "BenchmarkMain.h"

#include <algorithm>
#include <chrono>

namespace {

// Stands in for the mix with next to no work of its own, so the time measured is almost wholly the
// aggregate's.
struct PassThrough : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        // Outputs beyond the inputs repeat the last input: with 2 inputs, outputs 1, 2 and 3 all
        // copy input 1. The index relies on numIn being at least 1.
        for (int c = 0; c < numOut; ++c)
            juce::FloatVectorOperations::copy(out[c], in[std::min(c, numIn - 1)], n);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

void BM_AggregateBlock(benchmark::State& state)
{
    // Declared first so that it is destroyed last, after the aggregate and its devices.
    juce::ScopedJuceInitialiser_GUI juce;
    plexo::FakeAudioDeviceScript script;
    script.deviceNames = { "Sub 1", "Sub 2", "Sub 3", "Sub 4", "Monitor" };
    plexo::FakeAudioIODeviceType type(script);

    std::vector<plexo::AggregateAudioIODevice::Member> members;
    std::vector<plexo::FakeAudioIODevice*> subs;
    for (int i = 0; i < 4; ++i)
    {
        plexo::AggregateAudioIODevice::Member m;
        m.device.reset(type.createDevice(script.deviceNames[i], ""));
        // A borrowed pointer for driving the device by hand; it stays valid when ownership moves
        // on through members to the aggregate.
        subs.push_back(static_cast<plexo::FakeAudioIODevice*>(m.device.get()));
        m.numInputs = m.numOutputs = 2;
        members.push_back(std::move(m));
    }
    for (size_t v = 0; v < plexo::VirtualAudioDevices().size(); ++v)
    {
        plexo::AggregateAudioIODevice::Member m;
        m.virtualIndex = (int) v;
        m.numInputs = plexo::VirtualAudioDevices()[v].inputs;
        m.numOutputs = plexo::VirtualAudioDevices()[v].outputs;
        members.push_back(std::move(m));
    }
    plexo::AggregateAudioIODevice::Member monitor;
    monitor.device.reset(type.createDevice("Monitor", ""));
    auto* clock = static_cast<plexo::FakeAudioIODevice*>(monitor.device.get());
    monitor.numOutputs = 2;
    members.push_back(std::move(monitor));
    // Taken while the monitor is the last member and before the vector is moved away: 4
    // sub-devices and 6 virtual ones make it 10.
    const int clockIndex = (int) members.size() - 1;

    plexo::AggregateAudioIODevice aggregate("TALO Plexo", "TALO Aggregate", std::move(members), clockIndex, nullptr);
    aggregate.open({}, {}, 48000.0, 64);
    PassThrough callback;
    aggregate.start(&callback);

    std::vector<double> micros;
    // Room for 1048576 samples, well above the 200000 iterations, so no reallocation falls inside
    // the loop.
    micros.reserve(1 << 20);
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        // The sub-devices run their block before the monitor, whose block clocks the aggregate.
        for (auto* s : subs)
            s->DriveBlock();
        clock->DriveBlock();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    // The callback is declared after the aggregate and so destroyed before it; closing here comes
    // ahead of both.
    aggregate.close();

    if (!micros.empty())
    {
        double sum = 0;
        for (double m : micros)
            sum += m;
        std::sort(micros.begin(), micros.end());
        const double mean = sum / (double) micros.size();
        state.counters["mean_us"] = mean;
        // With 200000 sorted samples this is index 198000; the factor below 1 keeps the index
        // inside the vector.
        state.counters["p99_us"] = micros[(size_t) ((double) micros.size() * 0.99)];
        // The block lasts 64 / 48000 s, about 1333 us, so a mean of 400 us reads as 30 percent.
        state.counters["budget_pct"] = 100.0 * mean / (64.0 / 48000.0 * 1e6);
        state.counters["xruns"] = (double) (aggregate.Overruns() + aggregate.Underruns());
    }
}
BENCHMARK(BM_AggregateBlock)->Iterations(200000)->Unit(benchmark::kMicrosecond);

} // namespace

PLEXO_BENCHMARK_MAIN();
