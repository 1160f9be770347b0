// Which engine the generic updater builds for a target, how it forwards the engine's state, and how every
// way an update cannot begin still ends with the usual report.

#include "updates/engines/DefaultFirmwareUpdater.h"
#include "updates/engines/GenericFirmwareUpdater.h"
#include "updates/engines/OtaFirmwareUpdater.h"

#include "EngineTestSupport.h"

namespace plexo {
namespace {

using State = FirmwareUpdater::State;

class EngineSelection : public test::EngineTest
{
protected:
    EngineSelection() { Watch(updater); }

    int PlugSilent(std::uint16_t product, const std::string& serial)
    {
        devices.push_back(rig.PlugNew<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(product, serial)));
        return rig.TargetOf(*devices.back());
    }

    std::vector<std::shared_ptr<sim::SimulatedHidDevice>> devices;
    GenericFirmwareUpdater updater { *data, rig.Devices() };
};

TEST_F(EngineSelection, TheProductPicksTheEngine)
{
    AllowPlaceholderFirmware(false); // no image: nothing starts
    const int ota = PlugSilent(35, "E1"), usb = PlugSilent(53, "C1"), mixer = PlugSilent(48, "M1");

    updater.Target.Set(ota);
    EXPECT_NE(dynamic_cast<OtaFirmwareUpdater*>(updater.Engine()), nullptr);
    updater.Target.Set(usb);
    EXPECT_NE(dynamic_cast<DefaultFirmwareUpdater*>(updater.Engine()), nullptr);
    EXPECT_EQ(updater.Engine()->Target.Get(), usb);
    test::RunMessageLoopFor(50); // what the fetcher and the imageless engines posted

    for (const int none : { mixer, 987654 })
    {
        SCOPED_TRACE(none);
        finished.clear();
        updater.Target.Set(none);
        EXPECT_EQ(updater.Engine(), nullptr);
        updater.Start();
        EXPECT_TRUE(finished.empty()); // posted, not raised in the caller
        test::RunMessageLoopUntil([&] { return !finished.empty(); });
        EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
        EXPECT_EQ(updater.Target.Get(), -1);
    }
}

TEST_F(EngineSelection, TargetChangesBuildAndDestroyEngines)
{
    AllowPlaceholderFirmware(false); // no image: every update ends at once
    const int usb = PlugSilent(53, "C2");
    updater.Target.Set(usb);
    auto* first = updater.Engine();
    ASSERT_NE(first, nullptr);
    updater.Target.Set(usb);
    EXPECT_EQ(updater.Engine(), first); // the same target builds nothing
    updater.Paused.Set(true);
    EXPECT_TRUE(first->Paused.Get());

    test::RunMessageLoopFor(50); // the imageless end: Target -1, the ended engine stays
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    EXPECT_EQ(updater.Target.Get(), -1);
    EXPECT_EQ(updater.Engine(), first);

    updater.Target.Set(usb); // the same device again: a new engine, unpaused
    auto* second = updater.Engine();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->Paused.Get());
    test::RunMessageLoopFor(50);
    finished.clear();

    // An engine's own end: its Target goes to -1 (mirrored), then the updater posts its own end.
    second->Finished(FirmwareUpdater::Done);
    test::RunMessageLoopUntil([&] { return !finished.empty(); });
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_EQ(updater.Engine(), second);

    updater.Target.Set(usb);
    updater.Target.Set(-1);
    EXPECT_EQ(updater.Engine(), nullptr);
}

TEST_F(EngineSelection, ADownloadEndingWithoutAnImageEndsTheUpdate)
{
    AllowPlaceholderFirmware(false);
    const int usb = PlugSilent(53, "C3");
    updater.Target.Set(usb); // the fetcher answers at once; the image it offers is none
    test::RunMessageLoopUntil([&] { return !finished.empty(); });
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
    EXPECT_EQ(updater.Target.Get(), -1);
    EXPECT_EQ(updater.Mode.Get(), FirmwareUpdater::Current);
}

TEST_F(EngineSelection, AStartAfterAnImagelessEndRunsNothing)
{
    // As the firmware window retries: the target again, then Start. The attempt has no image, so it ends
    // once, failed, and the device sees nothing.
    AllowPlaceholderFirmware(false);
    auto mic = rig.PlugNew<sim::SimulatedUpdatableMicrophone>(53, "C5", 0x0100, 54);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        SCOPED_TRACE(attempt);
        finished.clear();
        states.clear();
        updater.Target.Set(rig.TargetOf(*mic));
        updater.Start();
        EXPECT_FALSE(updater.IsRunning());
        ASSERT_TRUE(test::RunMessageLoopUntil([&] { return !finished.empty(); }));
        // A second end would follow the first at once; half a second without one shows there is none.
        test::RunMessageLoopUntil([&] { return finished.size() > 1; }, 500);
        EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Failed }));
        EXPECT_EQ(std::count(states.begin(), states.end(), FirmwareUpdater::Updating), 0);
        EXPECT_EQ(updater.Target.Get(), -1);
    }
    EXPECT_TRUE(mic->wire.Reports().empty());
}

TEST_F(EngineSelection, StartRightAfterTargetStartsOnce)
{
    const int usb = PlugSilent(53, "C4");
    updater.Target.Set(usb); // the built-in image is ready at once: the update starts
    updater.Start();         // as the firmware window does
    EXPECT_EQ(std::count(states.begin(), states.end(), FirmwareUpdater::Updating), 1);
    EXPECT_TRUE(updater.IsRunning());
    updater.Target.Set(-1); // destroys the running engine safely
    EXPECT_EQ(updater.Engine(), nullptr);
}

TEST_F(EngineSelection, AnUpdateRunsOnTheFirmwareThreadAndReportsOnTheMessageThread)
{
    auto mic = rig.PlugNew<sim::SimulatedUpdatableMicrophone>(53, "T1", 0x0100, 54);
    const auto messageThread = juce::MessageManager::getInstance()->getCurrentMessageThread();
    bool offThread = false;
    connections.emplace_back(updater.Progress.Changed.connect([&](const double&) {
        offThread = offThread || juce::Thread::getCurrentThreadId() != messageThread;
    }));
    updater.Target.Set(rig.TargetOf(*mic)); // the built-in image is ready at once: the update starts
    test::RunMessageLoopUntil(
        [&] {
            mic->ApplyRestart(rig);
            return !finished.empty();
        });
    EXPECT_EQ(finished, (std::vector<State> { FirmwareUpdater::Done }));
    EXPECT_FALSE(offThread);
    EXPECT_EQ(updater.Progress.Get(), 1.0);
    EXPECT_EQ(updater.Target.Get(), -1);
    EXPECT_FALSE(mic->ReceivedImage().empty());
}

} // namespace
} // namespace plexo
