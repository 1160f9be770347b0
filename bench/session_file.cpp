// The session file is written on the message thread at every session change: writing and reading a session of
// four device channels (in memory, without the disk) must each stay well under a millisecond. The pads file,
// written once at shut-down, is measured beside it.
//
// budget: BM_ReadSession4Devices time < 1 ms
// budget: BM_WriteSession4Devices time < 1 ms

#include "session/PadsFile.h"
#include "session/SessionFile.h"

#include "SessionBenchData.h"

#include "BenchmarkMain.h"

#include <memory>

namespace {

using plexo::bench::FourDeviceSession;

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

PLEXO_BENCHMARK_MAIN();
