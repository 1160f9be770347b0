// Stopping a device's polls calls off a poll that still waits for the device's exchange lock. A microphone
// stops answering just as the window sets something on it: the set waits out its time-out on its own thread
// (plexo::DeferredSets, as the application builds it) holding the device's lock, and the next poll queues
// behind it. A firmware job's suspend then lets go of every device object on the window's thread; it must not
// wait for the set's time-out. Real clock, real threads, the shipped device models on the fake HID bus.

#include "HangBound.h"
#include "OwnTime.h"
#include "SessionTestSupport.h"
#include "devices/models/DeferredSets.h"
#include "devices/models/FurtherMicrophones.h"
#include "devices/session/DeviceModelKit.h"
#include "sim/SimulatedUsbMicrophone.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace plexo;
using namespace plexo::test;

namespace {

using Steady = std::chrono::steady_clock;

/** What the suspend may cost the window's thread: far below the set's 2 s time-out, with room for a loaded
    machine. */
constexpr double kWindowBoundMs = 50.0;

class StopCallsOffAWaitingPoll : public SessionTest
{
protected:
    StopCallsOffAWaitingPoll()
    {
        arrivalsOffMessageThread = true;
        access = shipped.get();
    }
    ~StopCallsOffAWaitingPoll() override { session.reset(); }

    std::unique_ptr<DeviceObjectAccess> shipped = MakeShippedDeviceModels();
};

TEST_F(StopCallsOffAWaitingPoll, TheSuspendAfterASetToADeviceThatJustFellSilent)
{
    DeferredSets sets(rig.Devices());
    auto& s = Make();
    // A microphone that reads its mute switch at every poll (every 500 ms).
    auto microphone = std::make_shared<sim::SimulatedUsbMicrophone>(74, "MIC");
    rig.Plug(microphone);
    const int target = rig.TargetOf(*microphone);
    s.FlushArrivals();
    const int index = s.FindRecordIndex(target);
    ASSERT_GE(index, 0);
    auto* model = dynamic_cast<TolvaUsb*>(s.devices[std::size_t(index)].device.get());
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->isTimerRunning()) << "the microphone is polled";
    sets.Flush();

    // The microphone leaves the set unanswered (its polls are still answered, so whichever comes first, a poll
    // queues behind the set within the set's time-out).
    for (const std::uint8_t report : { 8, 10 })
        microphone->Script().On(report, { 1, 0 }).Silent();
    HighPassFiltrable filter;
    filter.value = 1;
    model->hpf.Set(filter); // the window's set: queued, it waits out its time-out on its own thread
    ASSERT_TRUE(PollUntil([&] { return rig.Devices().exchangeLock.Waiting(target) > 0; }))
        << "the next poll waits behind the set";

    const OwnTime time; // what the suspend held the thread for, the machine's load left out
    s.Suspended.Set(true); // a firmware job begins: no object may talk to its device
    const double ms = time.HeldMs(), wall = time.WallMs();
    ::testing::Test::RecordProperty("suspend_ms", std::to_string(ms));
    std::printf("[ measured ] suspend_ms: %.2f ms on the window's thread (%.2f ms by the wall clock)\n", ms, wall);

    EXPECT_LT(ms, kWindowBoundMs);
    EXPECT_FALSE(sets.Idle()) << "the suspend came back while the set still waited out its time-out";
    EXPECT_FALSE(model->isTimerRunning());
    EXPECT_EQ(rig.Devices().exchangeLock.Waiting(target), 0) << "the poll left without the lock";
}

} // namespace
