// Firmware transfers over USB against simulators that answer at once: 256 KiB at block length 64 by the
// default engine (an 'E' and a block per 64 bytes: 8,192 exchanges) and 1 MiB by the over-the-air engine.
// Budget: each within 5% of the 20 s stall limit (1 s).
//
// budget: BM_ time <= 1 s

#include "updates/engines/DefaultFirmwareUpdater.h"
#include "updates/engines/OtaFirmwareUpdater.h"
#include "updates/packages/FirmwareDataOTA.h"

#include "sim/HidTestRig.h"
#include "sim/SimulatedUpdatableMicrophone.h"

#include "JuceBenchmarkMain.h"
#include "ManualClock.h"

#include <vector>

namespace {

std::unique_ptr<juce::InputStream> Image(std::size_t size)
{
    juce::MemoryBlock block(size, true);
    return std::make_unique<juce::MemoryInputStream>(block, true);
}

template <typename Engine, typename Device>
void RunUpdate(benchmark::State& state, std::shared_ptr<Device> device, std::size_t size)
{
    plexo::sim::HidTestRig rig;
    rig.Plug(device);
    plexo::UpdateNetwork network;
    network.stepManually = true;
    plexo::ManualClock fetcherClock;
    FirmwareDataOTA data("", "", "", false, network, fetcherClock);
    juce::TimeSliceThread thread("Firmware Updater");
    const int target = rig.TargetOf(*device);
    for (auto _ : state)
    {
        Engine engine(rig.Devices(), thread, data);
        engine.Target.Set(target);
        engine.LoadImage(target, Image(size));
        engine.Start();
        while (engine.Step() != 0)
        {
            engine.useTimeSlice();
            device->ApplyRestart(rig);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
}

void BM_DefaultEngine256KiB(benchmark::State& state)
{
    RunUpdate<DefaultFirmwareUpdater>(state, std::make_shared<plexo::sim::SimulatedUpdatableMicrophone>(53, "B1", 0x0100, 54), 256 * 1024);
}

void BM_OtaEngine1MiB(benchmark::State& state)
{
    RunUpdate<OtaFirmwareUpdater>(state, std::make_shared<plexo::sim::SimulatedOtaMicrophone>("B2"), 1024 * 1024);
}

} // namespace

BENCHMARK(BM_DefaultEngine256KiB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OtaEngine1MiB)->Unit(benchmark::kMillisecond)->Iterations(1);
PLEXO_BENCHMARK_MAIN_WITH_JUCE()
