// The firmware window on the message thread, over simulated devices:
//  * a battery tick after the first check, with four wireless rows and one wireless device that never
//    answers (target: under 1 % of the 500 ms period, 5 ms);
//  * ScanDirect with eight USB microphones listed (target: under 5 ms);
//  * the same battery tick while a factory reset has a target (the window is busy; same target).
//
// budget: BM_BatteryTick time < 5 ms
// budget: BM_ScanDirectEightMicrophones time < 5 ms

#include "devices/models/Wexo2BackUp.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "devices/session/FirmwareOffer.h"
#include "devices/session/Session.h"
#include "devices/session/SessionServices.h"
#include "platform/audio/FakeAudioHal.h"
#include "ui/firmware/FirmwareItemWithBattery.h"
#include "ui/firmware/FirmwareUpdateComponent.h"
#include "ui/firmware/FirmwareUpdateWindow.h"
#include "updates/engines/FirmwareUpdater.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include "../tests/updates/ScriptedFirmwareUpdater.h"
#include "NoDeviceObjectAccess.h"
#include "SteppingClock.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedHidDevice.h"
#include "sim/SimulatedWirelessDevice.h"

#include "JuceBenchmarkMain.h"

namespace {

using IdleUpdater = plexo::test::ScriptedFirmwareUpdater;

/** The window with its session, updater and jobs over a HID rig; devices are plugged before it shows. */
struct WindowBench
{
    WindowBench()
    {
        plexo::UpdateNetwork network;
        network.cacheFolder = cache.getFile();
        network.stepManually = true;
        data = std::make_unique<FirmwareDataOTA>("", "", "", false, network, clock);
        updater = std::make_unique<IdleUpdater>(*data);
        sessionUpdater = std::make_unique<plexo::SessionUpdaterFor<IdleUpdater, FirmwareDataOTA>>(*updater, *data);
        Session::Services services;
        services.clock = &clock;
        services.deviceObjects = &noObjects;
        session = std::make_unique<Session>(rig.Devices(), hal, *sessionUpdater, asleep, services);
        backUp = std::make_unique<Wexo2BackUp>(rig.Devices(), jobThread);
        resetter = std::make_unique<Wexo2FactoryResetter>(rig.Devices(), jobThread);
        window = std::make_unique<FirmwareUpdateWindow>(*session, rig.Devices(), *updater, *backUp, *resetter, *data,
                                                        clock);
    }
    ~WindowBench()
    {
        window.reset();
        resetter.reset();
        backUp.reset();
        session.reset();
    }

    FirmwareUpdateComponent& Component() { return window->Content(); }

    /** Shows the window and runs every row's first battery check. */
    void ShowAndCheck()
    {
        window->Shown.Set(true);
        for (auto* row : BatteryRows())
            for (int i = 0; i < 60 && row->GetBatteryState() == FirmwareUpdateComponent::Item::Checking; ++i)
                row->timerCallback();
    }

    std::vector<FirmwareUpdateComponent::ItemWithBattery*> BatteryRows()
    {
        std::vector<FirmwareUpdateComponent::ItemWithBattery*> result;
        for (auto& row : Component().Rows())
            if (auto* battery = dynamic_cast<FirmwareUpdateComponent::ItemWithBattery*>(row.get()))
                result.push_back(battery);
        return result;
    }

    juce::TemporaryFile cache { juce::String(), juce::File::createTempFile("firmware-bench") };
    plexo::test::SteppingClock clock { 50.0 };
    plexo::sim::HidTestRig rig { clock };
    std::unique_ptr<FirmwareDataOTA> data;
    std::unique_ptr<IdleUpdater> updater;
    std::unique_ptr<plexo::SessionUpdaterFor<IdleUpdater, FirmwareDataOTA>> sessionUpdater;
    plexo::NoDeviceObjectAccess noObjects;
    Property<bool> asleep { false };
    plexo::FakeAudioHal hal;
    std::unique_ptr<Session> session;
    juce::TimeSliceThread jobThread { "Jobs" }; // never started
    std::unique_ptr<Wexo2BackUp> backUp;
    std::unique_ptr<Wexo2FactoryResetter> resetter;
    std::unique_ptr<FirmwareUpdateWindow> window;
};

void PlugWireless(WindowBench& bench)
{
    for (int i = 0; i < 4; ++i)
    {
        auto tx = std::make_shared<plexo::sim::SimulatedWirelessDevice>(41, "TX" + std::to_string(i));
        tx->SetValue(0, { 80 });
        bench.rig.Plug(tx);
    }
    // A wireless device that answers nothing, its battery query included.
    bench.rig.Plug(std::make_shared<plexo::sim::SimulatedHidDevice>(plexo::sim::MakeSimulatedProperties(41, "SILENT", 0x0300)));
}

void TimeTicks(benchmark::State& state, WindowBench& bench)
{
    const auto rows = bench.BatteryRows();
    if (rows.size() != 5)
        state.SkipWithError("five battery rows expected");
    for (auto _ : state)
        for (auto* row : rows)
            row->timerCallback();
}

void BM_BatteryTickAfterFirstCheck(benchmark::State& state)
{
    WindowBench bench;
    PlugWireless(bench);
    bench.ShowAndCheck();
    TimeTicks(state, bench);
}
BENCHMARK(BM_BatteryTickAfterFirstCheck)->Unit(benchmark::kMicrosecond);

void BM_BatteryTickWhileAResetRuns(benchmark::State& state)
{
    WindowBench bench;
    PlugWireless(bench);
    bench.ShowAndCheck();
    // A reset on a device that is not there: it keeps its target (the job thread never runs it).
    bench.resetter->Start(12345);
    TimeTicks(state, bench);
    bench.resetter->target.Set(-1);
}
BENCHMARK(BM_BatteryTickWhileAResetRuns)->Unit(benchmark::kMicrosecond);

void BM_ScanDirectEightMicrophones(benchmark::State& state)
{
    WindowBench bench;
    for (int i = 0; i < 8; ++i)
        bench.rig.Plug(std::make_shared<plexo::sim::SimulatedHidDevice>(
            plexo::sim::MakeSimulatedProperties(76, "MIC" + std::to_string(i), 0x0100)));
    bench.window->Shown.Set(true);
    if (bench.Component().Rows().size() != 8)
        state.SkipWithError("eight rows expected");
    for (auto _ : state)
        bench.Component().ScanDirect();
}
BENCHMARK(BM_ScanDirectEightMicrophones)->Unit(benchmark::kMicrosecond);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
