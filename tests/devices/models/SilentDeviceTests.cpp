// One device that stops answering after its arrival costs the window nothing: the window's read of another
// device, stopping the silent device's polls and the silent device's queued sets. Real clock, real threads,
// the fake HID bus; each case asserts on events that the window did not wait for the silent device (its
// exchange was still pending, or was called off rather than run out), and records how long the window's
// thread took (the figure is reported, not judged).

#include "ExchangeBlocker.h"
#include "HangBound.h"
#include "WirelessTestSupport.h"

#include "devices/models/DeferredSets.h"
#include "devices/models/Embrelo.h"
#include "devices/models/UsbMicrophone.h"
#include "devices/models/WirelessModels.h"
#include "sim/SimulatedUsbMicrophone.h"

#include <chrono>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;

/** A clock that stands still until the hang bound has passed in real time, then jumps far ahead: a wait on
    it ends only by its reply, by being called off, or as a hang. */
class ClockFrozenUntilHang final : public plexo::Clock
{
public:
    double NowMs() const noexcept override { return Expired() ? 1e12 : 0.0; }
    bool Expired() const noexcept { return Steady::now() - start > plexo::test::hangBound; }

private:
    const Steady::time_point start = Steady::now();
};

class SilentDeviceCostsTheWindowNothing : public plexo::test::WirelessTest
{
protected:
    /** A microphone that answers its settings reads at once. */
    int PlugLiveMicrophone()
    {
        live = Plug<plexo::sim::SimulatedUsbMicrophone>(74, "LIVE");
        live->SetSetting(3, 7);
        const int target = TargetOf(*live);
        liveOpen = std::make_unique<HidTargetRef>(rig.Devices(), target);
        return target;
    }

    /** The window's read of the live microphone; true when it answered, with the time it took. */
    bool WindowReadsTheLiveMicrophone(int target, const char* figure)
    {
        EXPECT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
        std::uint8_t value = 0;
        const auto start = Steady::now();
        const bool answered = plexo::ReadSetting(rig.Devices(), target, 3, value);
        Report(figure, start);
        return answered && value == 7;
    }

    static void Report(const char* figure, Steady::time_point start)
    {
        const double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
        ::testing::Test::RecordProperty(figure, std::to_string(ms));
        std::printf("[ measured ] %s: %.2f ms on the window's thread\n", figure, ms);
    }

    std::shared_ptr<plexo::sim::SimulatedUsbMicrophone> live;
    std::unique_ptr<HidTargetRef> liveOpen;
};

TEST_F(SilentDeviceCostsTheWindowNothing, TheWindowReadsALiveDeviceWhileAnotherThreadWaitsOnASilentOne)
{
    auto quiet = Plug(30, "QUIET");
    quiet->SetSilent(true);
    const int quietTarget = TargetOf(*quiet);
    const int liveTarget = PlugLiveMicrophone();

    ClockFrozenUntilHang clock;
    std::atomic<bool> stop { false }, ended { false };
    std::thread other([&] {
        plexo::ExchangeCancelScope scope(stop);
        HidTargetRef open(rig.Devices(), quietTarget);
        const std::uint8_t request[36] = { 0, 1 };
        std::uint8_t reply[36] {};
        plexo::ExchangeReport(rig.Devices(), quietTarget, 9, request, 36, reply, 36, 2000, clock);
        ended = true;
    });
    ASSERT_TRUE(plexo::test::PollUntil([&] { return Sent(*quiet, { 0, 1 }); })) << "the other exchange waits";

    EXPECT_TRUE(WindowReadsTheLiveMicrophone(liveTarget, "read_while_another_waits_ms"));
    EXPECT_FALSE(ended.load()) << "the read came back while the silent device's exchange still waited";
    EXPECT_FALSE(clock.Expired());

    stop = true;
    other.join();
}

TEST_F(SilentDeviceCostsTheWindowNothing, StoppingASilentTransmittersPollsCallsOffItsExchange)
{
    auto tx = Plug(30, "TX1");
    const int target = TargetOf(*tx);
    ClockFrozenUntilHang clock;
    Wexo2Tx model(rig.Devices());
    model.SetClock(clock);
    Bind(model, *tx); // answered: the device goes quiet only after its arrival
    tx->SetSilent(true);
    tx->ClearOutputReports();

    model.polling.Set(true);
    ASSERT_TRUE(plexo::test::PollUntil([&] { return Sent(*tx, { 0, 1 }); })) << "a poll waits for its answer";

    const auto start = Steady::now();
    model.polling.Set(false);
    Report("stop_polls_ms", start);
    EXPECT_FALSE(clock.Expired()) << "the stop did not wait for the poll's time-out";
    EXPECT_FALSE(rig.Devices().IsSilent(target)) << "the poll's wait was called off, not run out";
    const auto sent = tx->OutputReports().size();
    Drain();
    EXPECT_EQ(tx->OutputReports().size(), sent) << "the stopped poll sent nothing further";
}

TEST_F(SilentDeviceCostsTheWindowNothing, AQuietDevicesQueuedSetsDelayOnlyThatDevice)
{
    plexo::DeferredSets sets(rig.Devices());
    auto quiet = Plug<plexo::sim::SimulatedUsbMicrophone>(35, "QUIET");
    const int quietTarget = TargetOf(*quiet);
    Embrelo model(rig.Devices(), BrisaFx::On, -1);
    model.target.Set(quietTarget); // answered: the device goes quiet only after its arrival
    model.stopTimer();
    sets.Flush();
    quiet->SetSilent(true);
    quiet->ClearOutputReports();
    const int liveTarget = PlugLiveMicrophone();

    {
        // The quiet device's sets wait behind an exchange with it, as behind a first set that waits out its
        // time-out.
        plexo::test::ExchangeBlocker busy(rig.Devices(), quietTarget);
        model.firstSwitch.Set(true);
        model.secondSwitch.Set(true);
        model.channelMode.Set(Embrelo::ChannelModeType(1));
        ASSERT_FALSE(sets.Idle());

        EXPECT_TRUE(WindowReadsTheLiveMicrophone(liveTarget, "read_behind_quiet_sets_ms"));
        EXPECT_FALSE(sets.Idle()) << "the read came back while the quiet device's sets still waited";
    }
    sets.Flush();
    EXPECT_TRUE(rig.Devices().IsSilent(quietTarget)) << "the first set that ran out marked the device";
    EXPECT_EQ(quiet->Requests(10).size(), 5u) << "every set still went out: two per switch, one for the mode";
}

} // namespace
