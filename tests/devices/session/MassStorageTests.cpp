/*
 * Checks how a session moves a transmitter into mass storage: the request leaves three seconds
 * after the state is set to switching, then a volume is looked for until it appears or time runs
 * out. The fixture plugs a simulated transmitter, gives its record an object and starts the timer
 * by setting the state. RunUntil then advances the test clock and calls the timer callback by
 * hand, so a test steps through the seconds without waiting for them. Further cases refuse the
 * request, hold the device, or unplug the transmitter before and after the request.
 */
#include "SessionTestSupport.h"

#include "MessageLoop.h"
#include "devices/models/DeferredSets.h"
#include "devices/models/ExchangeBlocker.h"

using namespace plexo::test;
using plexo::sim::Bytes;

namespace {

/** A Wexo II transmitter (type 2) with its record, a transmitter object, and the switch requested at t = 0. */
class MassStorage : public SessionTest
{
protected:
    void SetUp() override
    {
        auto& s = Make();
        tx = std::make_shared<plexo::sim::SimulatedHidDevice>(plexo::sim::MakeSimulatedProperties(45, "TX"));
        // The arrival's update check: nothing to update.
        tx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
        tx->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
        rig.Plug(tx);
        target = rig.TargetOf(*tx);
        index = s.FindRecordIndex(target);
        ASSERT_GE(index, 0);
        auto object = Object("WirelessTxDevice");
        // The volume search asks for this number as lower-case hex without the leading zero byte:
        // 0x00AB12CD is looked up as "ab12cd".
        object->storageIdentifier = 0x00AB12CDu;
        object->target.Set(target);
        record().device = std::move(object);
        // Drops the arrival's own reports and events, so the tests can compare whole lists with
        // what the switch alone produces.
        tx->ClearOutputReports();
        events.list.clear();

        start = clock.NowMs();
        // Setting the state is what starts the record's timer, so the start time is read just
        // before it.
        record().wireless.massStorageState.Set(MassStorageSwitching);
        ASSERT_TRUE(s.isTimerRunning(index));
    }

    Session::Device& record() { return session->devices[std::size_t(index)]; }
    bool Running() const { return session->isTimerRunning(index); }

    /** Advances to `ms` after the switch was requested, ticking every 500 ms. */
    void RunUntil(double ms)
    {
        // The time is absolute, so successive calls continue: RunUntil(2500) and then
        // RunUntil(3000) run five ticks and one more. The loop also ends once the session stops
        // the timer, which leaves the clock where it was.
        while (clock.NowMs() - start < ms && Running())
        {
            clock.Advance(500.0);
            // Runs before the callback, so a volume mounted at time t is already there for the
            // tick at t.
            if (onTick)
                onTick(clock.NowMs() - start);
            session->timerCallback(index);
        }
    }

    std::shared_ptr<plexo::sim::SimulatedHidDevice> tx;
    int target = -1;
    int index = -1;
    double start = 0;
    std::function<void(double)> onTick;
};

} // namespace

TEST_F(MassStorage, RequestGoesOutAfterThreeSecondsAndDetachesTheObjects)
{
    RunUntil(2500);
    EXPECT_TRUE(tx->OutputReports().empty());
    RunUntil(3000);
    ASSERT_EQ(tx->OutputPayloads(), (std::vector<Bytes> { { 0x51, 0, 0, 0, 0, 0, 0, 0 } }));
    EXPECT_EQ(tx->OutputReports()[0].reportId, 1);
    // The target stays busy from the request until the record is refreshed, and a departure in
    // between has to wait.
    EXPECT_EQ(session->busyTargets, std::vector<int> { target });
    EXPECT_EQ(record().device->target.Get(), -1);
    EXPECT_EQ(record().inputDevice->target.Get(), -1);
    EXPECT_FALSE(record().wireless.massStorageRequested);
    EXPECT_TRUE(Running());
}

TEST_F(MassStorage, VolumeMountedTenSecondsAfterTheRequestIsFound)
{
    onTick = [this](double t) {
        if (t >= 3000 + 10000)
            mountedVolume = "/media/user/Wireless";
    };
    RunUntil(3000 + 9500);
    EXPECT_TRUE(Running());
    EXPECT_TRUE(record().wireless.massStoragePath.Get().isEmpty());
    RunUntil(3000 + 10000);

    EXPECT_FALSE(Running());
    EXPECT_EQ(record().wireless.massStoragePath.Get(), "/media/user/Wireless");
    // Success shows in the path and the stopped timer; the state itself stays at switching.
    EXPECT_EQ(record().wireless.massStorageState.Get(), MassStorageSwitching);
    EXPECT_EQ(volumeQueries[0], "ab12cd");
    EXPECT_TRUE(session->busyTargets.empty());
    EXPECT_EQ(record().device->target.Get(), target) << "refreshed: attached again";
    EXPECT_EQ(events.Names(), std::vector<std::string> { "DeviceChanged" });
}

TEST_F(MassStorage, NoVolumeWithinTwentyThreeSecondsFails)
{
    // 25500 ms is the last tick that still waits; the one at 26000 ms gives up.
    RunUntil(3000 + 22500);
    EXPECT_TRUE(Running());
    EXPECT_EQ(record().wireless.massStorageState.Get(), MassStorageSwitching);
    RunUntil(3000 + 23000);
    EXPECT_FALSE(Running());
    EXPECT_EQ(record().wireless.massStorageState.Get(), MassStorageFailed);
    EXPECT_TRUE(session->busyTargets.empty());
}

TEST_F(MassStorage, RefusedRequestFailsAtOnce)
{
    // Without deferred sets the failure is already in the record when the tick at 3000 ms returns.
    tx->Script().On(1, { 0x51 }).Refuse();
    RunUntil(3000);
    EXPECT_EQ(record().wireless.massStorageState.Get(), MassStorageFailed);
    EXPECT_TRUE(record().wireless.massStoragePath.Get().isEmpty());
}

// In the application the window's thread never waits for the request: a transmitter whose polls or sets hold
// it answers later, and the switch goes on; a write the transmitter refuses still ends the switch as failed.
class MassStorageWrite : public MassStorage, public ::testing::WithParamInterface<bool>
{
};

TEST_P(MassStorageWrite, TheWindowNeverWaitsForIt)
{
    const bool refused = GetParam();
    if (refused)
        tx->Script().On(1, { 0x51 }).Refuse();
    plexo::DeferredSets sets(rig.Devices());
    {
        // The hold ends with this scope: inside it the tick returns with nothing written, and the
        // write goes through afterwards.
        plexo::test::ExchangeBlocker blocker(rig.Devices(), target);
        RunUntil(3000);
        EXPECT_TRUE(tx->OutputReports().empty()) << "the window made the request itself";
        EXPECT_EQ(record().device->target.Get(), -1) << "the switch went on";
        EXPECT_EQ(record().wireless.massStorageState.Get(), MassStorageSwitching);
    }
    ASSERT_TRUE(RunMessageLoopUntil([&] { return sets.Idle(); }));
    if (refused)
    {
        // The refusal reaches the record through the message loop, so an idle queue alone is not
        // enough to check the state.
        ASSERT_TRUE(RunMessageLoopUntil([&] { return record().wireless.massStorageState.Get() == MassStorageFailed; }));
        EXPECT_TRUE(record().wireless.massStoragePath.Get().isEmpty());
    }
    else
    {
        EXPECT_EQ(tx->OutputPayloads(), (std::vector<Bytes> { { 0x51, 0, 0, 0, 0, 0, 0, 0 } }));
        // Leaves time for a late failure to arrive before the state is checked as unchanged.
        RunMessageLoopFor(50);
        EXPECT_EQ(record().wireless.massStorageState.Get(), MassStorageSwitching);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, MassStorageWrite, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Refused" : "Written"); });

TEST_F(MassStorage, TransmitterGoneBeforeTheRequestStopsTheTimer)
{
    RunUntil(1000);
    rig.Unplug(tx);
    EXPECT_FALSE(Running()) << "its record was released";
    // Returns at once: the timer is stopped, so the clock stays at 1000 ms.
    RunUntil(3000);
    EXPECT_TRUE(tx->OutputReports().empty());
    EXPECT_EQ(events.list, (decltype(events.list) { { "DeviceChanged", { target, 2 } } }));
}

TEST_F(MassStorage, TransmitterGoneAfterTheRequestIsRefreshedAtFiveSeconds)
{
    RunUntil(3000);
    rig.Unplug(tx);
    EXPECT_EQ(session->FindRecordIndex(target), index) << "busy: the departure waits";
    RunUntil(3000 + 4500);
    EXPECT_TRUE(Running());
    EXPECT_TRUE(events.list.empty());
    // The refresh five seconds after the request, at 8000 ms, carries out the waiting departure:
    // it releases the record and raises the event.
    RunUntil(3000 + 5000);
    EXPECT_FALSE(Running());
    EXPECT_EQ(session->FindRecordIndex(target), -1);
    EXPECT_EQ(events.list, (decltype(events.list) { { "DeviceChanged", { target, 2 } } }));
}

TEST_F(MassStorage, ReturningTransmitterIsAskedAgainWhilePending)
{
    RunUntil(3000);
    tx->ClearOutputReports();
    rig.Unplug(tx);
    rig.Plug(tx);
    // No tick runs after the replug, so it is the arrival itself that repeats the request.
    EXPECT_EQ(tx->OutputPayloads(), (std::vector<Bytes> { { 0x51, 0, 0, 0, 0, 0, 0, 0 } }));
}
