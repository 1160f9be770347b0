// One poll of the audio device lists (both directions): over 32 devices of the in-memory layer and over
// the fixture tree with the Linux layer. The poll runs every 500 ms; its budget is 1% of that, 5 ms.
//
// budget: BM_DeviceList time < 5 ms

#include "devices/audio/AudioIODevices.h"
#include "platform/audio/FakeAudioHal.h"
#include "platform/audio/LinuxAudioHal.h"

#include "BenchmarkMain.h"

namespace {

void Poll(benchmark::State& state, plexo::AudioHal& hal)
{
    size_t listed = 0;
    for (auto _ : state)
    {
        auto in = AudioIODevices::GetDeviceList(AudioIODevices::Direction::input, hal);
        auto out = AudioIODevices::GetDeviceList(AudioIODevices::Direction::output, hal);
        listed = in.size() + out.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = (double) listed;
}

void BM_DeviceListFake32(benchmark::State& state)
{
    plexo::FakeAudioHal hal;
    for (int i = 0; i < 32; ++i)
        hal.AddDevice({ "uid-" + juce::String(i), "Device " + juce::String(i), { 2 }, { 2 } });
    Poll(state, hal);
}
BENCHMARK(BM_DeviceListFake32)->Unit(benchmark::kMicrosecond);

void BM_DeviceListFixtureTree(benchmark::State& state)
{
    plexo::LinuxAudioHal::Options options;
    // build/bench/bench_device_list -> tests/fixtures/sysfs of the same tree
    options.root = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                       .getParentDirectory().getParentDirectory().getParentDirectory()
                       .getChildFile("tests/fixtures/sysfs");
    if (!options.root.isDirectory())
        state.SkipWithError("fixture tree not found");
    options.useAlsaMixer = false;
    plexo::LinuxAudioHal hal(options);
    Poll(state, hal);
}
BENCHMARK(BM_DeviceListFixtureTree)->Unit(benchmark::kMicrosecond);

} // namespace

PLEXO_BENCHMARK_MAIN();
