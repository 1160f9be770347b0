/*
 * Drives a session through arrivals, departures, firmware updates and sleep, and checks the
 * events, records and object targets that result. The rig plugs and unplugs simulated devices,
 * updaterBag plays the firmware updater, and suspendSource plays the system's sleep state. The
 * session follows suspendSource through posted messages, so a test must call Drain before it looks
 * at the outcome. An object counts as detached when its target is -1 and as attached when it has
 * its device's target. Event lists are cleared just before the step of interest, so stray events
 * from that step show up.
 */
#include "SessionTestSupport.h"

#include "MessageLoop.h"

using namespace plexo::test;
using UID = BaseSessionInfo::UID;

namespace {

class DeviceSessionArrivals : public SessionTest
{
protected:
    /** Lets the posted suspension bodies run. */
    void Drain() { RunMessageLoopFor(20); }

    // The target must be set before the signal goes out, because StateChanged carries only the
    // state and doesn't say which device it concerns.
    void StartUpdate(int target)
    {
        updaterBag.Target.Set(target);
        updaterBag.StateChanged(FakeFirmwareUpdater::Updating);
    }

    // Matches name and full identity, so the same event for another target or type isn't counted.
    int Count(const std::string& name, UID uid) const
    {
        return int(std::count(events.list.begin(), events.list.end(), std::pair { name, uid }));
    }
};

struct ArrivalCase
{
    const char* what;
    std::uint16_t product;
    std::uint16_t version;          // USB release number of the simulated device
    // Without a value no offer is registered, which is a different case from an offer equal to the
    // installed version.
    std::optional<FirmwareVersion> offer;
    std::uint32_t available;        // what the package fetcher reports now
    std::vector<std::string> expected;
    int expectedType;
    // False in the rows that expect UpdateRequired: such a device is announced but takes no record
    // from the pool.
    bool getsRecord;
};

} // namespace

TEST_F(DeviceSessionArrivals, ArrivalsFollowTheFirmwareChecks)
{
    // Release 0x0100 reads as 1.0.0. An offer of 1.0.1 is above it and keeps the device out. With
    // an offer of 1.0.0 and 1.0.1 available, the device gets its record and the newer image is
    // merely announced. An available 2.0.0 without an offer announces nothing extra.
    const ArrivalCase cases[] = {
        { "first-generation receiver", 31, 0x0300, std::nullopt, 0, { "UpdateRequired" }, 1, false },
        { "device in update mode", 22, 0x0100, std::nullopt, 0, { "UpdateRequired" }, 22, false },
        { "newer image known since start-up", 74, 0x0100, FirmwareVersion { 1, 0, 0 }, Packed(1, 0, 1),
          { "UpdateAvailable", "DeviceChanged" }, 23, true },
        { "older than its offer", 74, 0x0100, FirmwareVersion { 1, 0, 1 }, Packed(1, 0, 1), { "UpdateRequired" }, 23, false },
        { "newer image but no offer row", 74, 0x0100, std::nullopt, Packed(2, 0, 0), { "DeviceChanged" }, 23, true },
        { "up to date", 21, 0x0100, FirmwareVersion { 1, 0, 0 }, Packed(1, 0, 0), { "DeviceChanged" }, 22, true },
    };
    // The same events whether the arrival's exchanges run on the message thread or on the arrivals thread.
    for (const bool offMessageThread : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(offMessageThread ? "arrivals thread" : "message thread");
            // Thread choice, offers and fetcher versions are all in place before Make() builds the
            // session for this row.
            arrivalsOffMessageThread = offMessageThread;
            offers.clear();
            if (c.offer)
                Offer(c.product, *c.offer);
            fetcher.versions = { { c.product, c.available } };
            auto& s = Make();

            auto device = Plug(c.product, "D1", c.version);
            const int target = rig.TargetOf(*device);
            // Completes an arrival that runs on the other thread, so the checks below hold for
            // both passes.
            s.FlushArrivals();
            EXPECT_FALSE(s.IsArrivalPending(target));
            EXPECT_EQ(events.Names(), c.expected);
            for (const auto& e : events.list)
                EXPECT_EQ(e.second, (UID { target, c.expectedType }));
            const int index = s.FindRecordIndex(target);
            EXPECT_EQ(index >= 0, c.getsRecord);
            if (index >= 0)
            {
                EXPECT_TRUE(s.devices[std::size_t(index)].connected.Get());
                EXPECT_EQ(s.devices[std::size_t(index)].serialNumber, "D1");
            }

            // The device leaves while the session still exists, and the events of its departure
            // are then dropped, so the next row starts with an empty rig and an empty list.
            rig.Unplug(device);
            events.list.clear();
            session.reset();
        }
}

TEST_F(DeviceSessionArrivals, DevicesPresentAtConstructionGetRecordsInTargetOrder)
{
    auto a = Plug(74, "A");
    auto b = Plug(21, "B");
    auto& s = Make();
    const int ta = rig.TargetOf(*a), tb = rig.TargetOf(*b);
    // Target numbers needn't follow the order of plugging in, hence min and max instead of ta and
    // tb.
    EXPECT_EQ(s.devices[0].uid.commsUID, std::min(ta, tb));
    EXPECT_EQ(s.devices[1].uid.commsUID, std::max(ta, tb));
    EXPECT_TRUE(s.devices[0].connected.Get());
    EXPECT_TRUE(s.devices[1].connected.Get());
}

TEST_F(DeviceSessionArrivals, UnpluggedDuringAnUpdateKeepsItsRecordUntilTheUpdateEnds)
{
    auto& s = Make();
    auto mic = Plug(74, "T", 0x0117); // 1.1.7: below 1.1.8, so its processing is restored afterwards
    const int target = rig.TargetOf(*mic);
    const int index = s.FindRecordIndex(target);
    ASSERT_GE(index, 0);
    auto& record = s.devices[std::size_t(index)];
    // The record now has two objects, this one and inputDevice, and the update has to detach both.
    record.device = Object("TolvaUsb");
    record.device->target.Set(target);

    StartUpdate(target);
    EXPECT_EQ(record.device->target.Get(), -1);
    EXPECT_EQ(record.inputDevice->target.Get(), -1);
    EXPECT_EQ(s.postUpdateTargets, std::vector<int> { target });

    events.list.clear();
    rig.Unplug(mic);
    EXPECT_EQ(s.FindRecordIndex(target), index) << "busy: the departure is ignored";
    EXPECT_TRUE(events.list.empty());

    // The departure ignored earlier takes effect here: the device is still gone, so its record is
    // released and one event carries the identity it had.
    updaterBag.Finished(FakeFirmwareUpdater::Done);
    EXPECT_EQ(s.FindRecordIndex(target), -1);
    EXPECT_EQ(events.list, (decltype(events.list) { { "DeviceChanged", { target, 23 } } }));
    EXPECT_TRUE(s.busyTargets.empty());
    EXPECT_TRUE(s.updaterTargets.empty());
}

TEST_F(DeviceSessionArrivals, AnUpdateThatEndsWithTheDeviceBackReattachesItsObjects)
{
    auto& s = Make();
    auto mic = Plug(51, "O", 0x0105); // OrlaBasso below 1.0.6
    const int target = rig.TargetOf(*mic);
    auto& record = s.devices[std::size_t(s.FindRecordIndex(target))];
    record.device = Object("OrlaSeries");
    record.device->target.Set(target);

    StartUpdate(target);
    log.clear();
    events.list.clear();
    updaterBag.Finished(FakeFirmwareUpdater::Done);

    // The flag has to come before the target, as one raised after attaching would come too late
    // for that attachment. Comparing the whole log also shows that the object is attached just
    // once.
    EXPECT_EQ(log, (std::vector<std::string> { "OrlaSeries: restoreOnAttach", "OrlaSeries: target " + std::to_string(target) }));
    EXPECT_TRUE(s.postUpdateTargets.empty());
    EXPECT_EQ(record.inputDevice->target.Get(), target);
    EXPECT_EQ(events.Names(), std::vector<std::string> { "DeviceChanged" });
}

TEST_F(DeviceSessionArrivals, PluggedWhileAsleepGetsItsRecordAfterWaking)
{
    auto& s = Make();
    auto present = Plug(21, "P");
    const int presentTarget = rig.TargetOf(*present);
    auto& presentRecord = s.devices[std::size_t(s.FindRecordIndex(presentTarget))];

    suspendSource.Set(true);
    EXPECT_FALSE(s.Suspended.Get()) << "the suspension body runs later";
    Drain();
    ASSERT_TRUE(s.Suspended.Get());
    EXPECT_EQ(presentRecord.inputDevice->target.Get(), -1);

    events.list.clear();
    auto late = Plug(74, "L");
    const int lateTarget = rig.TargetOf(*late);
    EXPECT_EQ(s.FindRecordIndex(lateTarget), -1);
    EXPECT_TRUE(events.list.empty());

    // Waking picks up the device that came during the sleep. The one that was there before keeps
    // its record and gets its target back without an event.
    suspendSource.Set(false);
    Drain();
    EXPECT_FALSE(s.Suspended.Get());
    EXPECT_GE(s.FindRecordIndex(lateTarget), 0);
    EXPECT_EQ(presentRecord.inputDevice->target.Get(), presentTarget);
    EXPECT_EQ(events.list, (decltype(events.list) { { "DeviceChanged", { lateTarget, 23 } } }));
}

TEST_F(DeviceSessionArrivals, SuspendedByAFirmwareJobDetachesEveryObjectUntilItEnds)
{
    auto& s = Make();
    auto mic = Plug(21, "P");
    const int target = rig.TargetOf(*mic);
    auto& record = s.devices[std::size_t(s.FindRecordIndex(target))];

    s.Suspended.Set(true); // set by the firmware window while its jobs run, not by a system sleep
    EXPECT_EQ(record.inputDevice->target.Get(), -1) << "no object talks to a device being flashed";
    // A further start report during the hold must not reattach anything.
    s.OnUpdateStarted(2);
    EXPECT_EQ(record.inputDevice->target.Get(), -1);

    // Writing Suspended directly takes effect at once, so no Drain is needed here, unlike after a
    // change of suspendSource.
    s.Suspended.Set(false);
    EXPECT_EQ(record.inputDevice->target.Get(), target);
}

TEST_F(DeviceSessionArrivals, AWakeLeavesBusyTargetsToTheirJobWhoseEndRefreshesEachOnce)
{
    auto& s = Make();
    std::vector<std::shared_ptr<plexo::sim::SimulatedHidDevice>> mics { Plug(74, "A"), Plug(21, "B"), Plug(28, "C") };
    // The updater has a single Target, which each start overwrites, so the session itself has to
    // remember all three devices.
    for (auto& m : mics)
        StartUpdate(rig.TargetOf(*m));
    ASSERT_EQ(s.busyTargets.size(), 3u);

    suspendSource.Set(true);
    Drain();
    events.list.clear();
    suspendSource.Set(false);
    Drain();
    EXPECT_EQ(s.busyTargets.size(), 3u) << "a wake hands no device back before its job ends";
    EXPECT_TRUE(events.list.empty());
    for (auto& m : mics)
        EXPECT_EQ(s.devices[std::size_t(s.FindRecordIndex(rig.TargetOf(*m)))].inputDevice->target.Get(), -1);

    // The signal names no target, so one end closes all three jobs.
    updaterBag.Finished(FakeFirmwareUpdater::Done);
    EXPECT_TRUE(s.busyTargets.empty());
    // A total of three together with one event for each identity leaves no room for a duplicate or
    // a stray event.
    EXPECT_EQ(events.list.size(), 3u);
    for (auto& m : mics)
    {
        const int t = rig.TargetOf(*m);
        const auto& record = s.devices[std::size_t(s.FindRecordIndex(t))];
        EXPECT_EQ(Count("DeviceChanged", record.uid), 1) << t;
        EXPECT_EQ(record.inputDevice->target.Get(), t);
    }
}

TEST_F(DeviceSessionArrivals, TheFirmwareWindowsHoldOutlastsAWakeAndAnEndDuringItWaitsForTheResume)
{
    auto& s = Make();
    auto mic = Plug(74, "A");
    auto other = Plug(21, "B");
    const int target = rig.TargetOf(*mic), otherTarget = rig.TargetOf(*other);
    auto& record = s.devices[std::size_t(s.FindRecordIndex(target))];
    auto& otherRecord = s.devices[std::size_t(s.FindRecordIndex(otherTarget))];

    // The hold is a second reason to stay suspended beside the sleep. Suspended may drop only when
    // both are gone.
    s.HoldForJobs(true); // the window's job runs
    StartUpdate(target);
    suspendSource.Set(true);
    Drain();
    suspendSource.Set(false);
    Drain();
    EXPECT_TRUE(s.Suspended.Get()) << "the wake ends the sleep, not the job";
    EXPECT_EQ(record.inputDevice->target.Get(), -1);
    // This device isn't being updated, but the hold covers the whole session.
    EXPECT_EQ(otherRecord.inputDevice->target.Get(), -1);

    events.list.clear();
    updaterBag.Finished(FakeFirmwareUpdater::Done); // the window's queue may run another job yet
    EXPECT_TRUE(events.list.empty()) << "followed up as the session resumes";
    EXPECT_EQ(record.inputDevice->target.Get(), -1);

    // Releasing the hold does the postponed work at once. The update's end and the resume must
    // together give one DeviceChanged, not one each.
    s.HoldForJobs(false);
    EXPECT_FALSE(s.Suspended.Get());
    EXPECT_EQ(record.inputDevice->target.Get(), target);
    EXPECT_EQ(otherRecord.inputDevice->target.Get(), otherTarget);
    EXPECT_EQ(Count("DeviceChanged", record.uid), 1);
}

TEST_F(DeviceSessionArrivals, FinishedWithoutAStartEmitsNothing)
{
    auto& s = Make();
    auto mic = Plug(74, "A");
    events.list.clear();
    // No update was started, so there is nothing to end: the session must neither announce the
    // device nor release its record.
    updaterBag.Finished(FakeFirmwareUpdater::Failed);
    EXPECT_TRUE(events.list.empty());
    EXPECT_GE(s.FindRecordIndex(rig.TargetOf(*mic)), 0);
}

TEST_F(DeviceSessionArrivals, TheSuspensionBodyIsDroppedWhenTheSessionIsGone)
{
    Make();
    suspendSource.Set(true); // posts a body that refers to the session
    // The session has to go between posting and running. With Drain first, the body would meet a
    // live session and the test would prove nothing.
    session.reset();
    Drain(); // must not touch the destroyed session (checked under AddressSanitizer)
    EXPECT_EQ(suspendSource.Changed.slot_count(), 0u) << "the session's attachment left with it";
}
