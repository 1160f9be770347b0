// Opening the add-channel list with four simulated devices (eight channels) whose inputs are found and no
// exchange pending: the rows are rebuilt and a call-out box is launched on every click (target: under one
// 60 Hz frame, 16.7 ms); then the same with a wireless receiver plugged that never answers. Run it with a
// display (xvfb-run -a).
//
// budget: BM_PopoverUpdate p99_us <= 16700 us

#include "app/EngineTestSupport.h"
#include "devices/audio/AudioQueries.h"
#include "devices/models/DevicePollTimer.h"
#include "sim/SimulatedHidDevice.h"
#include "support/MakerAudioDevice.h"
#include "sim/SimulatedWirelessDevice.h"
#include "session/DeviceNames.h"
#include "ui/mixer/NewStripButton.h"
#include "XErrors.h"

#include "JuceBenchmarkMain.h"

#include <algorithm>
#include <chrono>

namespace {

struct AddChannelBench
{
    /** silentReceiver: a fifth device, a wireless receiver that never answers anything. */
    explicit AddChannelBench(bool silentReceiver = false)
    {
        plexo::test::IgnoreXErrors();
        rig.Build();
        for (const auto& [product, serial] : { std::pair<std::uint16_t, const char*> { 35, "E1" }, { 35, "E2" } })
            Plug(std::make_shared<plexo::sim::SimulatedHidDevice>(plexo::sim::MakeSimulatedProperties(product, serial)),
                 product, serial, BaseSessionInfo::Embrelo);
        for (const auto& [product, serial] : { std::pair<std::uint16_t, const char*> { 70, "R1" }, { 88, "R2" } })
            Plug(std::make_shared<plexo::sim::SimulatedWirelessReceiver>(product, serial), product, serial,
                 product == 70 ? BaseSessionInfo::MirvexRx : BaseSessionInfo::ProvaRx);

        if (silentReceiver)
        {
            // Its arrival waits out its own exchanges here (set-up, not timed).
            auto silent = std::make_shared<plexo::sim::SimulatedWirelessReceiver>(42, "R3");
            silent->Script().On(1, {}).Silent();
            silent->Script().On(9, {}).Silent();
            rig.hid.Plug(silent);
            rig.engine->hidDevices->timerCallback();
            devices.push_back(std::move(silent));
        }

        // No exchange pending: the device objects' polls are stopped.
        for (auto& record : rig.engine->session->devices)
            if (auto* timer = dynamic_cast<plexo::DevicePollTimer*>(record.device.get()))
                timer->stopTimer();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

        button = std::make_unique<NewStripButton>(*rig.engine->hidDevices, *rig.engine->session, *rig.engine->kadraPads);
        window.setSize(400, 425);
        window.addAndMakeVisible(*button);
        button->setBounds(300, 0, 35, 425);
        window.addToDesktop(0);
        window.setVisible(true);
    }

    ~AddChannelBench()
    {
        button->popover.Close();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        button.reset();
        window.removeFromDesktop();
    }

    void Plug(std::shared_ptr<plexo::sim::SimulatedHidDevice> device, std::uint16_t product, const char* serial,
              int type)
    {
        for (const std::uint8_t command : { 56, 54, 119 })
            device->Script().On(1, { command }).Reply(1, { command, 'A', std::uint8_t(command == 56 ? 1 : 0) });
        const auto before = rig.engine->hidDevices->GetTargets();
        rig.hid.Plug(device);
        rig.engine->hidDevices->timerCallback();
        int target = -1;
        for (int t : rig.engine->hidDevices->GetTargets())
            if (std::find(before.begin(), before.end(), t) == before.end())
                target = t;
        rig.hal.AddDevice(plexo::test::MakerAudioDevice(product, serial, serial));
        auto& record = *const_cast<Session::Device*>(&rig.engine->session->FindDevice({ target, type }));
        plexo::AudioQueries::Shared().Flush();
        for (auto* input : { record.inputDevice.get(), record.inputDevice2.get() })
            if (input != nullptr)
                input->timerCallback();
        plexo::AudioQueries::Shared().Flush();
        devices.push_back(std::move(device));
    }

    plexo::test::EngineRig rig;
    std::vector<std::shared_ptr<plexo::sim::SimulatedHidDevice>> devices;
    juce::Component window;
    std::unique_ptr<NewStripButton> button;
};

void BM_PopoverUpdate(benchmark::State& state)
{
    AddChannelBench bench(state.range(0) != 0);
    auto& popover = bench.button->popover;
    const auto bounds = bench.button->getScreenBounds();
    std::vector<double> us;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        popover.Update(bounds);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        popover.Close();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        state.ResumeTiming();
    }
    std::sort(us.begin(), us.end());
    if (!us.empty())
    {
        double sum = 0.0;
        for (double v : us)
            sum += v;
        state.counters["rows"] = double(popover.items.size());
        state.counters["mean_us"] = sum / double(us.size());
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["budget_us"] = 16700.0;
    }
}
// Argument 1: with a receiver that never answers plugged as well (its rows stay out; no opening waits on it).
BENCHMARK(BM_PopoverUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);

/** The part of an opening that asks the devices whether they need new firmware. */
void BM_ListAssignableChannels(benchmark::State& state)
{
    AddChannelBench bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(ListAssignableChannels(*bench.rig.engine->hidDevices, false));
}
BENCHMARK(BM_ListAssignableChannels)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

PLEXO_BENCHMARK_MAIN_WITH_JUCE()
