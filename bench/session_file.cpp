// The session file is written on the message thread at every session change: writing and reading a session of
// four device channels (in memory, without the disk) must each stay well under a millisecond. The pads file,
// written once at shut-down, is measured beside it.

#include "session/PadsFile.h"
#include "session/SessionFile.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

SessionData FourDeviceSession()
{
    SessionData data;
    data.audioDevices.resize(4);
    for (size_t i = 0; i < data.audioDevices.size(); ++i)
    {
        auto& device = data.audioDevices[i];
        device.uid.sessionUID = { static_cast<int32_t>(1000 + i), 18 };
        device.name = "Microphone & Co " + std::to_string(i);
        device.inputLevelDB = 0.1f * static_cast<float>(i);
        device.position = static_cast<int32_t>(i);
        device.product = 60;
        device.sn = "SN-000" + std::to_string(i);
        device.fwVersion = "1.2.3";
        device.compressor.enabled = 1;
        for (auto& mix : device.mixes)
            mix.outputLevelDB = -6.5f;
    }
    data.virtualDevices.resize(2);
    data.virtualDevices[0].name = "SYSTEM";
    data.virtualDevices[1].name = "VIRTUAL";
    data.sounds.name = "SOUNDS";
    for (uint32_t i = 0; i < 2; ++i)
        data.cachedDevices[ChannelUID{ { static_cast<int32_t>(i), 16 }, 1 }] = CachedDevice{};
    return data;
}

} // namespace

static void BM_WriteSession4Devices(benchmark::State& state)
{
    const SessionData data = FourDeviceSession();
    for (auto _ : state)
        benchmark::DoNotOptimize(plexo::WriteSessionXml(data));
}
BENCHMARK(BM_WriteSession4Devices)->Unit(benchmark::kMicrosecond);

static void BM_ReadSession4Devices(benchmark::State& state)
{
    const std::string text = plexo::WriteSessionXml(FourDeviceSession());
    for (auto _ : state)
    {
        SessionData read;
        if (!plexo::ReadSessionXml(text, read))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadSession4Devices)->Unit(benchmark::kMicrosecond);

static void BM_WritePads(benchmark::State& state)
{
    const auto pads = std::make_unique<plexo::KadraPadsData>();
    for (auto _ : state)
        benchmark::DoNotOptimize(plexo::WritePadsXml(*pads));
}
BENCHMARK(BM_WritePads)->Unit(benchmark::kMicrosecond);

static void BM_ReadPads(benchmark::State& state)
{
    const auto pads = std::make_unique<plexo::KadraPadsData>();
    const std::string text = plexo::WritePadsXml(*pads);
    for (auto _ : state)
    {
        if (!plexo::ReadPadsXml(text, *pads))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(pads->front());
    }
}
BENCHMARK(BM_ReadPads)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
