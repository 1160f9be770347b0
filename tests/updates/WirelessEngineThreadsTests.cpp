// A whole wireless update on the real "Firmware Updater" thread: the steps run there, every property and
// signal is touched on the message thread only. (Run it under the TSan preset as well.)

#include "updates/engines/Wexo2FirmwareUpdater.h"

#include "WirelessTestSupport.h"

#include <atomic>

namespace plexo {
namespace {

using State = FirmwareUpdater::State;

class WirelessEngineThreads : public test::WirelessTest
{
};

TEST_F(WirelessEngineThreads, AnUpdateRunsOnItsThreadAndReportsOnTheMessageThread)
{
    auto device = PlugDevice(31, "THR1", 0x0210);
    const int target = rig.TargetOf(*device);
    // Real time throughout; the pauses between steps are left out and each next step is called at once.
    Wexo2FirmwareUpdater engine(rig.Devices(), thread, *data, Clock::System(), [](int) {});
    Watch(engine);

    const auto messageThread = juce::MessageManager::getInstance()->getCurrentMessageThread();
    std::atomic<bool> offThread { false };
    const auto check = [&] { offThread = offThread || juce::Thread::getCurrentThreadId() != messageThread; };
    connections.emplace_back(engine.Progress.Changed.connect([&](const double&) { check(); }));
    connections.emplace_back(engine.Target.Changed.connect([&](const int&) { check(); }));
    connections.emplace_back(engine.StateChanged.connect([&](State) { check(); }));
    connections.emplace_back(engine.Finished.connect([&](State) { check(); }));

    thread.startThread();
    engine.Target.Set(target);
    test::RunMessageLoopFor(1);
    engine.Load(target);
    engine.Start();
    EXPECT_TRUE(engine.IsRunning());
    test::RunMessageLoopUntil(
        [&] {
            device->ApplyRestart(rig);
            thread.moveToFrontOfQueue(&engine);
            return !finished.empty();
        });
    thread.stopThread(5000);

    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(engine.Progress.Get(), 1.0);
    EXPECT_EQ(engine.Target.Get(), -1);
    EXPECT_EQ(device->OtaBlocks(), 1u);
    EXPECT_EQ(thread.getNumClients(), 0);
}

} // namespace
} // namespace plexo
