// One rebuild of the wizard's list of available devices: 12 device channels (four Mirvex receivers with two
// transmitters each, two two-input microphones), every device answering after 1 ms. A rebuild builds every
// card afresh, and each card and pairing entry asks its device whether it needs an update; the list must be
// rebuilt within 6 frames (100 ms). The HID exchanges of one rebuild are printed.
//
// budget: BM_RefreshAvailableAudioDevices time < 100 ms

#include "JuceBenchmarkMain.h"
#include "SessionBenchRig.h"

#include "../tests/updates/ScriptedFirmwareUpdater.h"
#include "NoDeviceObjectAccess.h"
#include "sim/SimulatedWirelessDevice.h"
#include "sim/SimulatedUsbMicrophone.h"
#include "ui/session_edit/SessionEditChannelAssignment.h"
#include "updates/engines/FirmwareWatcher.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include <chrono>

namespace {

constexpr double kReplyDelayMs = 1.0;

void BM_RefreshAvailableAudioDevices(benchmark::State& state)
{
    plexo::bench::SessionRig rig({ 70, 35 });
    std::vector<std::shared_ptr<plexo::sim::SimulatedHidDevice>> devices;
    for (int i = 0; i < 4; ++i)
    {
        auto rx = std::make_shared<plexo::sim::SimulatedWirelessReceiver>(70, "RX" + std::to_string(i));
        rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 }).After(kReplyDelayMs);
        rx->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 }).After(kReplyDelayMs);
        devices.push_back(rx);
    }
    for (int i = 0; i < 2; ++i)
        devices.push_back(std::make_shared<plexo::sim::SimulatedUsbMicrophone>(35, "E" + std::to_string(i)));
    for (auto& d : devices)
        rig.bus.Plug(d);
    rig.hid.Scan();

    // In the program each device's object keeps its target open while it polls; so do these handles, so that
    // a check opens nothing of its own.
    std::vector<std::unique_ptr<HidDeviceHandle>> open;
    for (const int target : rig.hid.GetTargets())
        open.push_back(std::make_unique<HidDeviceHandle>(rig.hid, target));

    plexo::NoDeviceObjectAccess objects;
    auto& session = rig.MakeSession(&objects);
    plexo::UpdateNetwork network;
    const auto cache = juce::File::createTempFile("wizard-bench");
    network.cacheFolder = cache;
    network.stepManually = true;
    FirmwareDataOTA data("", "", "", false, network, plexo::Clock::System());
    plexo::test::ScriptedFirmwareUpdater updater(data);
    FirmwareWatcher watcher(rig.hid, session, updater, rig.offers, plexo::Clock::System());

    SessionEditChannelAssignment page(rig.hid, updater, watcher, session);
    page.setSize(1315, 552);

    std::size_t exchanges = 0, entries = 0;
    for (auto _ : state)
    {
        for (auto& d : devices)
            d->ClearOutputReports();
        page.RefreshAvailableAudioDevices();
        state.PauseTiming();
        entries = page.availableAudioDevices.size();
        exchanges = 0;
        for (auto& d : devices)
            exchanges += d->OutputReports().size();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1); // the replaced entries go
        state.ResumeTiming();
    }
    if (entries != 12)
        state.SkipWithError("not 12 entries");
    state.counters["entries"] = double(entries);
    state.counters["hid_exchanges"] = double(exchanges);
    cache.deleteRecursively();
}
BENCHMARK(BM_RefreshAvailableAudioDevices)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE();
