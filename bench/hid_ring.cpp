// The input path of one device: the HID thread's OnInputReport of a 64-byte numbered report, then a Read of it.
// Budget: under 1 us per report (0.1% of the 1 ms USB interval), no allocation on the writer path.
//
// budget: BM_InputReportThenRead time < 1 us
// budget: BM_InputReportThenRead writer_allocations <= 0

#include "devices/hid/HidDevice.h"
#include "devices/hid/HidDevices.h"
#include "platform/hid/FakeHidBackend.h"

#include "AllocationCounter.h"

#include "JuceBenchmarkMain.h"

#include <array>

namespace {

plexo::HidDeviceProperties Props()
{
    plexo::HidDeviceProperties p;
    p.vendorId = plexo::kMakerVendorId;
    p.productId = 76;
    p.usagePage = 0xFF00;
    p.serialNumber = "BENCH";
    p.maxInputReportSize = 64;
    p.numberedReports = true;
    return p;
}

void BM_InputReportThenRead(benchmark::State& state)
{
    plexo::FakeHidBackend bus;
    auto sim = std::make_shared<plexo::FakeHidDevice>(Props());
    bus.Plug(sim);
    HidDevice device(bus, sim->Properties(), 1);
    std::array<std::uint8_t, 64> report{};
    report[0] = 9;
    std::array<std::uint8_t, 63> out{};
    std::size_t writerAllocations = 0;
    for (auto _ : state)
    {
        {
            plexo::test::AllocationCounter allocations;
            device.OnInputReport(9, report.data(), report.size());
            writerAllocations += allocations.Count();
        }
        benchmark::DoNotOptimize(device.Read(out.data(), out.size()));
        ++report[1];
    }
    state.counters["writer_allocations"] = double(writerAllocations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InputReportThenRead);

// The same through the transport's Read (its lock and target lookup), reports arriving from the HID thread.
void BM_TransportRead(benchmark::State& state)
{
    plexo::FakeHidBackend bus;
    auto sim = std::make_shared<plexo::FakeHidDevice>(Props());
    bus.Plug(sim);
    HidDevices devices(bus);
    devices.stopTimer();
    const int target = devices.GetTargets().front();
    HidDeviceHandle handle(devices, target);
    std::array<std::uint8_t, 63> out{};
    for (auto _ : state)
        benchmark::DoNotOptimize(devices.Read(target, out.data(), 63));
}
BENCHMARK(BM_TransportRead);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
