#pragma once
// Set-up of the firmware engine tests: simulated devices on a rig, a package fetcher that offers the built-in
// images, a "Firmware Updater" thread that is never started (the tests run the slices) and a stepping clock
// for the engines that lets the bus deliver first, so a wait for an answer that never comes runs out and one
// for an answer already given never does.

#include "updates/engines/SlicedFirmwareUpdater.h"

#include "SteppingClock.h"
#include "UpdatesTestSupport.h"
#include "sim/DeliveringClock.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedUpdatableMicrophone.h"

#include <vector>

namespace plexo::test {

inline std::unique_ptr<juce::InputStream> ImageOf(const std::vector<std::uint8_t>& bytes)
{
    return std::make_unique<juce::MemoryInputStream>(bytes.data(), bytes.size(), true);
}

/** An updater that never runs anything: a watcher only reads its Target and follows its Finished. */
class IdleUpdater final : public FirmwareUpdater
{
public:
    using FirmwareUpdater::FirmwareUpdater;
    void Start() override {}
    void Load(int) override {}
};

/** `size` bytes counting up from 0 (mod 251). */
inline std::vector<std::uint8_t> CountingBytes(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t(i % 251);
    return bytes;
}

class EngineTest : public UpdatesTest
{
protected:
    EngineTest()
    {
        UpdateNetwork network;
        network.cacheFolder = cache;
        network.stepManually = true;
        data = std::make_unique<FirmwareDataOTA>("", "", "", false, network, clock);
    }

    /** Runs slices until the engine is idle again (or `maxSlices`), carrying out the device's restarts and
        the posts; the distinct steps in the order they ran. */
    template <typename Device>
    std::vector<int> RunToEnd(SlicedFirmwareUpdater& engine, Device& device, int maxSlices = 60)
    {
        std::vector<int> steps;
        for (int i = 0; i < maxSlices && engine.Step() != 0; ++i)
        {
            if (steps.empty() || steps.back() != engine.Step())
                steps.push_back(engine.Step());
            engine.useTimeSlice();
            device.ApplyRestart(rig);
            RunMessageLoopFor(1);
        }
        RunMessageLoopUntil([&] { return !finished.empty(); });
        return steps;
    }

    /** Follows Finished and records Progress, Target and Mode as its listeners see them. */
    void Watch(FirmwareUpdater& engine)
    {
        connections.emplace_back(engine.Finished.connect([this, &engine](FirmwareUpdater::State state) {
            finished.push_back(state);
            atFinish = { engine.Progress.Get(), double(engine.Target.Get()), double(engine.Mode.Get()) };
        }));
        connections.emplace_back(engine.StateChanged.connect([this](FirmwareUpdater::State s) { states.push_back(s); }));
        connections.emplace_back(engine.Progress.Changed.connect([this](const double& p) { progress.push_back(p); }));
    }

    sim::HidTestRig rig;
    /** The engines' clock: a millisecond per read, once the bus has delivered what is due. */
    DeliveringClock engineClock { rig, 1.0 };
    juce::TimeSliceThread thread { "Firmware Updater" };
    std::unique_ptr<FirmwareDataOTA> data;
    std::vector<FirmwareUpdater::State> finished, states;
    std::vector<double> progress;
    std::vector<double> atFinish;
    std::vector<sigslot::scoped_connection> connections;
};

} // namespace plexo::test
