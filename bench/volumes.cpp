// The transmitter volume search on Linux: one FindDeviceVolume over a 40-entry mountinfo with two
// candidate volumes (the match is the last), its by-uuid links and sysfs sizes. The backup job repeats it
// every 10 ms while it waits for the volume, so one call must stay well under a millisecond.
//
// budget: BM_FindDeviceVolume time < 1 ms

#include "devices/models/FindDeviceVolume.h"
#include "platform/volumes/LinuxVolumeService.h"

#include "BenchmarkMain.h"

namespace {

juce::File FixtureTree()
{
    // build/bench/bench_volumes -> tests/fixtures/backup of the same tree
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory().getParentDirectory().getParentDirectory()
        .getChildFile("tests/fixtures/backup");
}

void BM_FindDeviceVolume(benchmark::State& state)
{
    const auto ns = *plexo::volumes::ParseVolumeNamespace("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    const auto root = FixtureTree();
    plexo::volumes::LinuxVolumeService::Locations where;
    where.mountInfo = root.getChildFile("mountinfo.txt");
    where.byUuid = root.getChildFile("dev/disk/by-uuid");
    where.blockClass = root.getChildFile("sys/class/block");
    plexo::volumes::LinuxVolumeService service(where, ns);
    plexo::volumes::ScopedVolumeService use(service);
    const auto previous = plexo::volumes::SetVolumeNamespace(ns);

    if (FindDeviceVolume("1A2B") != "/media/user/Wireless")
    {
        state.SkipWithError("fixture tree not found or not matching");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FindDeviceVolume("1A2B"));
    plexo::volumes::SetVolumeNamespace(previous);
}
BENCHMARK(BM_FindDeviceVolume)->Unit(benchmark::kMicrosecond);

} // namespace

PLEXO_BENCHMARK_MAIN();
