// Wireless loader and OTA transfers against a simulated receiver that answers at once: a 512 KiB range
// written under the device's credits, and 2 MiB of OTA image in 1536-byte blocks.
// Budget: each under 10% of the 15 s stall limit (1.5 s).
//
// budget: BM_ time < 1.5 s

#include "updates/engines/Wexo2FirmwareUpdater.h"
#include "updates/packages/FirmwareDataOTA.h"

#include "sim/HidTestRig.h"
#include "sim/SimulatedWirelessUpdateDevice.h"

#include "JuceBenchmarkMain.h"
#include "ManualClock.h"

#include <vector>

namespace {

struct Rig
{
    Rig() : device(std::make_shared<plexo::sim::SimulatedWirelessUpdateDevice>(31, "BENCH", 0x0210))
    {
        network.stepManually = true;
        rig.Plug(device);
        target = rig.TargetOf(*device);
        engine.Target.Set(target);
        open = std::make_unique<HidDeviceHandle>(rig.Devices(), target);
    }

    plexo::sim::HidTestRig rig;
    std::shared_ptr<plexo::sim::SimulatedWirelessUpdateDevice> device;
    plexo::UpdateNetwork network;
    plexo::ManualClock fetcherClock;
    FirmwareDataOTA data { "", "", "", false, network, fetcherClock };
    juce::TimeSliceThread thread { "Firmware Updater" };
    Wexo2FirmwareUpdater engine { rig.Devices(), thread, data, plexo::Clock::System(), [](int) {} };
    int target = -1;
    std::unique_ptr<HidDeviceHandle> open;
};

std::vector<std::uint8_t> Bytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i * 31 + 7);
    return bytes;
}

void BM_WriteRange512KiB(benchmark::State& state)
{
    Rig rig;
    const auto bytes = Bytes(512 * 1024);
    for (auto _ : state)
    {
        WirelessFirmwareUpdater::Range range { 0, std::uint32_t(bytes.size()), bytes };
        if (!rig.engine.WriteRange(range, true, 1, 0, false))
            state.SkipWithError("the range was not written");
    }
}

void BM_Ota2MiB(benchmark::State& state)
{
    const auto bytes = Bytes(2 * 1024 * 1024);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto rig = std::make_unique<Rig>(); // a fresh engine starts at offset 0
        juce::MemoryInputStream image(bytes.data(), bytes.size(), false);
        state.ResumeTiming();
        if (!rig->engine.StreamOta(image) || rig->device->OtaBlocks() != bytes.size() / 1536)
            state.SkipWithError("the OTA image was not sent");
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_WriteRange512KiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ota2MiB)->Unit(benchmark::kMillisecond);
PLEXO_BENCHMARK_MAIN_WITH_JUCE()
