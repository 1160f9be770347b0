// The firmware update queue without a window: the order it takes devices in, retries and failures, the
// backup before and the factory reset after a critical update, and the session kept off the devices.

#include "updates/engines/FirmwareUpdateQueue.h"

#include "devices/models/Wexo2BackUp.h"
#include "devices/models/Wexo2FactoryResetter.h"
#include "devices/session/Session.h"
#include "devices/session/SessionServices.h"
#include "platform/audio/FakeAudioHal.h"
#include "updates/packages/FirmwareDataOTA.h"
#include "updates/packages/UpdateNetwork.h"

#include "NoDeviceObjectAccess.h"
#include "ScriptedFirmwareUpdater.h"
#include "SteppingClock.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedHidDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace plexo::test {
namespace {

using UID = BaseSessionInfo::UID;
using Device = FirmwareUpdateQueue::Device;

// Drives the update queue by hand over simulated HID devices on a rig. A test lists devices, hands
// their ids to the queue and then plays the updater's part through RunUpdate, which reports one
// run and lets the queue choose the next target inside the Finished signal. Backup and factory
// reset are ended the same way, by emitting their finished signals. The outcome is read from the
// updater's Target, the busy property, the session's Suspended and the flags on each Device, so
// the tests need no message loop.
class FirmwareUpdateQueueTest : public ::testing::Test
{
protected:
    FirmwareUpdateQueueTest()
    {
        Session::Services services;
        services.clock = &clock;
        services.deviceObjects = &noObjects;
        session = std::make_unique<Session>(rig.Devices(), hal, sessionUpdater, asleep, services);
        queue = std::make_unique<FirmwareUpdateQueue>(
            *session, rig.Devices(), updater, backUp, resetter, busy,
            [this] {
                // The list is rebuilt on each call, so devices a test adds after the queue was
                // built are found too.
                std::vector<Device*> listed;
                for (auto& d : devices)
                    listed.push_back(d.get());
                return listed;
            },
            [this] { ++rescans; });
        queue->Attach();
    }

    /** A listed device of the type; plugged (as product 76 with the serial) unless `present` is false. */
    Device& List(int type, const std::string& serial, bool present = true)
    {
        // An absent device gets a made-up id that depends on its place in the list: the second
        // listed one would be 1001. For a plugged device the rig's own id replaces it.
        int target = 1000 + int(devices.size());
        if (present)
        {
            auto device = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(76, serial, 0x0100));
            rig.Plug(device);
            plugged.push_back(device);
            target = rig.TargetOf(*device);
        }
        devices.push_back(std::make_unique<Device>(UID { target, type }, juce::String(serial)));
        return *devices.back();
    }

    /** The updater's run of its current target as it reports it; returns the target that ran. */
    int RunUpdate(FirmwareUpdater::State end = FirmwareUpdater::Done)
    {
        const int target = updater.Target.Get();
        updater.StateChanged(FirmwareUpdater::Updating);
        EXPECT_TRUE(busy.Get());
        EXPECT_TRUE(session->Suspended.Get());
        // Target and Mode are cleared before Finished is emitted because the queue sets the next
        // target while handling that signal. Clearing them afterwards would wipe out the next
        // device or the retry, and a loop that runs until Target is -1 would stop early.
        updater.Target.Set(-1);
        updater.Mode.Set(FirmwareUpdater::Current);
        updater.Finished(end);
        return target;
    }

    SteppingClock clock { 50.0 };
    sim::HidTestRig rig { clock };
    /** A package fetcher that downloads nothing unless stepped. */
    static UpdateNetwork ManualNetwork(const juce::File& cacheFolder)
    {
        UpdateNetwork network;
        network.cacheFolder = cacheFolder;
        network.stepManually = true;
        return network;
    }

    juce::TemporaryFile cache { juce::String(), juce::File::createTempFile("firmware-queue") };
    FirmwareDataOTA data { "", "", "", false, ManualNetwork(cache.getFile()), clock };
    ScriptedFirmwareUpdater updater { data };
    SessionUpdaterFor<ScriptedFirmwareUpdater, FirmwareDataOTA> sessionUpdater { updater, data };
    NoDeviceObjectAccess noObjects;
    Property<bool> asleep { false };
    FakeAudioHal hal;
    std::unique_ptr<Session> session;
    juce::TimeSliceThread jobThread { "Jobs" };
    Wexo2BackUp backUp { rig.Devices(), jobThread };
    Wexo2FactoryResetter resetter { rig.Devices(), jobThread };
    Property<bool> busy { false };
    std::vector<std::shared_ptr<sim::SimulatedHidDevice>> plugged;
    std::vector<std::unique_ptr<Device>> devices;
    int rescans = 0;
    // Declared last and so destroyed first, while the session, the updater, both jobs and the busy
    // property it was given still exist.
    std::unique_ptr<FirmwareUpdateQueue> queue;
};

TEST_F(FirmwareUpdateQueueTest, TakesDevicesOneAfterAnotherChargeCasesLast)
{
    auto& chargeCase = List(BaseSessionInfo::ProvaChargeCase, "C1");
    auto& first = List(BaseSessionInfo::Wexo2Tx, "T1");
    auto& second = List(0, "M1");
    // The charge case is given first but must run last, while the other two keep their order: C1,
    // T1, M1 becomes T1, M1, C1.
    queue->UpdateAll({ chargeCase.uid, first.uid, second.uid });
    std::vector<int> order;
    while (updater.Target.Get() != -1)
    {
        const int before = rescans;
        order.push_back(RunUpdate());
        EXPECT_EQ(rescans, before + 1) << "a rescan after every device";
    }
    EXPECT_EQ(order, (std::vector<int> { first.uid.commsUID, second.uid.commsUID, chargeCase.uid.commsUID }));
    EXPECT_TRUE(queue->Queue.empty());
    EXPECT_EQ(queue->CurrentTarget, -1);
    EXPECT_FALSE(busy.Get());
    EXPECT_FALSE(session->Suspended.Get());
    for (auto& d : devices)
        EXPECT_FALSE(d->Failed.Get() || d->Updating.Get());
}

TEST_F(FirmwareUpdateQueueTest, FailedDeviceIsRetriedWhilePresentThenTheQueueGoesOn)
{
    auto& present = List(0, "M1");
    auto& absent = List(0, "M2", false);
    auto& last = List(0, "M3");
    queue->UpdateAll({ present.uid, absent.uid, last.uid });
    std::vector<int> runs;
    // The ends are used up in run order, whichever device the queue picks. The first four failures
    // go to M1, its first try and three retries; the fifth goes to M2, which is not plugged and so
    // gets no retry; Done goes to M3.
    for (const auto end : { FirmwareUpdater::Failed, FirmwareUpdater::Failed, FirmwareUpdater::Failed,
                            FirmwareUpdater::Failed, FirmwareUpdater::Failed, FirmwareUpdater::Done })
        runs.push_back(RunUpdate(end));
    EXPECT_EQ(runs, (std::vector<int> { present.uid.commsUID, present.uid.commsUID, present.uid.commsUID,
                                        present.uid.commsUID, absent.uid.commsUID, last.uid.commsUID }))
        << "four tries of the present device, one of the absent one";
    EXPECT_EQ(updater.starts, 3);
    EXPECT_TRUE(present.Failed.Get());
    EXPECT_TRUE(absent.Failed.Get());
    EXPECT_FALSE(last.Failed.Get());
    EXPECT_EQ(updater.Target.Get(), -1);
    EXPECT_FALSE(busy.Get());
}

TEST_F(FirmwareUpdateQueueTest, DeviceBackOnAnotherTargetIsFollowedByItsIdentity)
{
    auto& device = List(0, "A1");
    queue->Update(device.uid);
    // RunUpdate is not used here because the device has to change between the Updating report and
    // Finished.
    updater.StateChanged(FirmwareUpdater::Updating);
    EXPECT_TRUE(device.Updating.Get());
    // It comes back from its update as another product, so under another target id.
    rig.Unplug(plugged.front());
    // Same serial but product 77 instead of 76, so the serial is what ties the new target to the
    // listed device.
    auto back = std::make_shared<sim::SimulatedHidDevice>(sim::MakeSimulatedProperties(77, "A1", 0x0200));
    rig.Plug(back);
    ASSERT_NE(rig.TargetOf(*back), device.uid.commsUID);
    updater.Target.Set(-1);
    updater.Finished(FirmwareUpdater::Done);
    EXPECT_EQ(device.uid.commsUID, rig.TargetOf(*back));
    EXPECT_FALSE(device.Updating.Get());
    EXPECT_FALSE(device.Failed.Get());
}

TEST_F(FirmwareUpdateQueueTest, BackupRunsFirstThenTheUpdate)
{
    auto& tx = List(BaseSessionInfo::Wexo2Tx, "T1");
    auto& next = List(0, "M1");
    // A one-shot request, set before UpdateAll: it covers T1 and is cleared once that backup has
    // ended, so M1 goes straight to its update.
    queue->BackUpFirst = true;
    queue->UpdateAll({ tx.uid, next.uid });
    EXPECT_EQ(backUp.target.Get(), tx.uid.commsUID);
    EXPECT_EQ(updater.Target.Get(), -1) << "no update before the backup ends";
    EXPECT_EQ(queue->RunningJob(), FirmwareUpdateQueue::Job::BackUp);
    EXPECT_TRUE(tx.Updating.Get());
    EXPECT_FLOAT_EQ(tx.Progress.Get(), -1.0f) << "a backup cannot tell how far it is";
    EXPECT_TRUE(busy.Get());
    EXPECT_TRUE(session->Suspended.Get());

    backUp.finished(Wexo2BackUp::Done);
    EXPECT_FALSE(queue->BackUpFirst);
    EXPECT_EQ(RunUpdate(), tx.uid.commsUID);
    EXPECT_EQ(RunUpdate(), next.uid.commsUID) << "the next device is updated without a backup";
    EXPECT_FALSE(busy.Get());
}

TEST_F(FirmwareUpdateQueueTest, FailedOrRefusedBackupRunsNothingElse)
{
    auto& tx = List(BaseSessionInfo::Wexo2Tx, "T1");
    auto& next = List(0, "M1");
    // A backup that fails, then one that cannot start because the first job still holds its target.
    for (const bool refused : { false, true })
    {
        SCOPED_TRACE(refused ? "refused" : "failed");
        // Cleared so that the second pass has to set it again. In that pass the failure comes from
        // within UpdateAll, with no finished signal, because the first pass ended without freeing
        // the backup's target.
        tx.BackUpFailed.Set(false);
        queue->BackUpFirst = true;
        queue->UpdateAll({ tx.uid, next.uid });
        if (!refused)
            backUp.finished(Wexo2BackUp::Failed);
        EXPECT_TRUE(tx.BackUpFailed.Get());
        EXPECT_FALSE(tx.Updating.Get());
        EXPECT_FALSE(queue->BackUpFirst);
        // Unlike a failed update, which lets the queue go on, a failed backup ends the whole
        // batch, and M1 is not started.
        EXPECT_TRUE(queue->Queue.empty()) << "the other devices are dropped";
        EXPECT_EQ(updater.Target.Get(), -1) << "no update after a failed backup";
        EXPECT_EQ(queue->CurrentTarget, -1);
        EXPECT_FALSE(busy.Get());
    }
}

TEST_F(FirmwareUpdateQueueTest, CriticalUpdateIsFollowedByTheFactoryResetBeforeTheNextDevice)
{
    auto& tx = List(BaseSessionInfo::Wexo2Tx, "T1");
    auto& next = List(0, "M1");
    tx.Critical.Set(true);
    queue->UpdateAll({ tx.uid, next.uid });
    // The update itself ends in Done, yet the device stays Updating and the queue busy until the
    // reset has also reported its end.
    EXPECT_EQ(RunUpdate(), tx.uid.commsUID);
    EXPECT_EQ(resetter.target.Get(), tx.uid.commsUID);
    EXPECT_EQ(queue->RunningJob(), FirmwareUpdateQueue::Job::FactoryReset);
    EXPECT_EQ(updater.Target.Get(), -1) << "the next device waits for the reset";
    EXPECT_TRUE(tx.Updating.Get());
    EXPECT_TRUE(busy.Get());
    resetter.progress.Set(0.5);
    EXPECT_FLOAT_EQ(tx.Progress.Get(), 0.5f) << "the reset's progress is the device's";

    // A failed reset marks the device Failed although its update succeeded, but M1 still gets its
    // turn.
    resetter.finished(Wexo2FactoryResetter::Failed);
    EXPECT_TRUE(tx.Failed.Get());
    EXPECT_FALSE(tx.Updating.Get());
    EXPECT_EQ(RunUpdate(), next.uid.commsUID) << "the queue goes on after the reset";
    EXPECT_FALSE(next.Failed.Get());
    EXPECT_FALSE(busy.Get());
}

TEST_F(FirmwareUpdateQueueTest, DetachedQueueIgnoresTheUpdater)
{
    auto& device = List(0, "M1");
    queue->Update(device.uid);
    // The update is requested while attached, so without Detach the report below would set
    // Updating and busy, as the other tests show.
    queue->Detach();
    updater.StateChanged(FirmwareUpdater::Updating);
    EXPECT_FALSE(device.Updating.Get());
    EXPECT_FALSE(busy.Get());
    EXPECT_EQ(queue->CurrentTarget, -1);
}

} // namespace
} // namespace plexo::test
