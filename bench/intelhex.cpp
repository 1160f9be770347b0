// Decoding a 512 KiB Intel HEX image (about 1.4 MB of text, 16-byte records) into its ranges.
// Budget: under 250 ms, under 64 MiB of peak memory growth (bounded by all the bytes one decode requests).
//
// budget: BM_DecodeHex512KiB time < 250 ms
// budget: BM_DecodeHex512KiB allocated_MiB < 64 MiB

#include "updates/engines/IntelHexImage.h"
#include "updates/engines/WirelessFirmwareUpdater.h"

#include "AllocationCounter.h"
#include "JuceBenchmarkMain.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace {

std::string HexImage(std::size_t size)
{
    std::string text;
    text.reserve(size / 16 * 44 + 64);
    char line[64];
    for (std::size_t at = 0; at < size; at += 16)
    {
        if (at % 0x10000 == 0)
        {
            const unsigned upper = unsigned(at >> 16);
            std::snprintf(line, sizeof line, ":02000004%04X%02X\n", upper, (0x100 - ((6 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF);
            text += line;
        }
        unsigned sum = 16 + ((at >> 8) & 0xFF) + (at & 0xFF);
        std::snprintf(line, sizeof line, ":10%04X00", unsigned(at & 0xFFFF));
        text += line;
        for (std::size_t i = 0; i < 16; ++i)
        {
            const unsigned byte = unsigned((at + i) * 13 + 5) & 0xFF;
            sum += byte;
            std::snprintf(line, sizeof line, "%02X", byte);
            text += line;
        }
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += line;
    }
    return text + ":00000001FF\n";
}

void BM_DecodeHex512KiB(benchmark::State& state)
{
    const auto text = HexImage(512 * 1024);
    const auto juceText = juce::String(text);
    double allocatedMiB = 0.0;
    for (auto _ : state)
    {
        plexo::test::AllocationCounter counter;
        std::vector<WirelessFirmwareUpdater::Range> ranges;
        if (!WirelessFirmwareUpdater::DecodeRanges(juceText, ranges) || ranges.size() != 1
            || ranges[0].bytes.size() != 512 * 1024)
            state.SkipWithError("the image did not decode");
        benchmark::DoNotOptimize(ranges);
        allocatedMiB = double(counter.Bytes()) / (1024.0 * 1024.0);
    }
    state.counters["text_bytes"] = double(text.size());
    // Everything requested during one decode: a bound on its peak memory growth.
    state.counters["allocated_MiB"] = allocatedMiB;
}

} // namespace

BENCHMARK(BM_DecodeHex512KiB)->Unit(benchmark::kMillisecond);
PLEXO_BENCHMARK_MAIN_WITH_JUCE()
