// The session file is written on the message thread at every session change: writing and reading a session of
// four device channels (in memory, without the disk) must each stay well under a millisecond. The pads file,
// written once at shut-down, is measured beside it.
//
// budget: BM_ReadSession4Devices time < 1 ms
// budget: BM_WriteSession4Devices time < 1 ms
//
// A session file at its 16 MiB bound made of nothing but empty elements is refused at a small cost: what a
// stored file may hold is bounded, not only its bytes (it took 32 s and 2.2 GiB).
// budget: BM_RefuseSession16MiBOfEmptyElements time < 1 s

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

static void BM_RefuseSession16MiBOfEmptyElements(benchmark::State& state)
{
    std::string text = "<cereal>";
    text.reserve(plexo::maxStoredFileBytes);
    while (text.size() + 4 <= plexo::maxStoredFileBytes)
        text += "<a/>";
    for (auto _ : state)
    {
        SessionData read;
        if (plexo::ReadSessionXml(text, read))
            state.SkipWithError("read");
        benchmark::DoNotOptimize(read);
    }
    state.counters["MiB"] = double(text.size()) / (1 << 20);
}
BENCHMARK(BM_RefuseSession16MiBOfEmptyElements)->Unit(benchmark::kMillisecond);

PLEXO_BENCHMARK_MAIN();
