// Arrivals examined on the session's arrivals thread, as the application builds the session: the message
// thread goes on while a device takes its time, a device that leaves meanwhile is forgotten, and a device
// that answers nothing is asked there and not waited for afterwards.

#include "MessageLoop.h"
#include "SessionTestSupport.h"
#include "devices/models/FurtherMicrophones.h"
#include "devices/session/DeviceModelKit.h"
#include "sim/SimulatedUsbMicrophone.h"

#include <mutex>

using namespace plexo;
using namespace plexo::test;
using UID = BaseSessionInfo::UID;

namespace {

/** A USB microphone that keeps its settings answers back until the test lets them through. Its processing
    answers go at once: the object waits 500 ms for those, and a test thread that a loaded machine keeps from
    running that long would see the device marked silent. A settings answer is waited for 2 s. */
class HeldMicrophone final : public sim::SimulatedUsbMicrophone
{
public:
    using SimulatedUsbMicrophone::SimulatedUsbMicrophone;

    /** Answers what it holds, and from now on everything at once. */
    void Release()
    {
        std::vector<std::pair<std::uint8_t, sim::Bytes>> due;
        {
            std::lock_guard<std::mutex> guard(mutex);
            open = true;
            due.swap(held);
        }
        for (const auto& [reportId, payload] : due)
            SimulatedUsbMicrophone::HandleOutputReport(reportId, payload.data(), payload.size());
    }

    bool Holds() const
    {
        std::lock_guard<std::mutex> guard(mutex);
        return !held.empty();
    }

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (!open && IsSettingsReport(reportId))
            {
                held.emplace_back(reportId, sim::Bytes(payload, payload + length));
                return true;
            }
        }
        return SimulatedUsbMicrophone::HandleOutputReport(reportId, payload, length);
    }

private:
    static bool IsSettingsReport(std::uint8_t reportId) { return reportId == 8 || reportId == 10; }

    mutable std::mutex mutex;
    bool open = false;
    std::vector<std::pair<std::uint8_t, sim::Bytes>> held;
};

class ArrivalsThread : public SessionTest
{
protected:
    ArrivalsThread() { arrivalsOffMessageThread = true; }
    ~ArrivalsThread() override { session.reset(); }

    std::shared_ptr<HeldMicrophone> PlugHeld(const std::string& serial)
    {
        auto mic = std::make_shared<HeldMicrophone>(74, serial);
        mic->SetSetting(3, 1);
        mic->SetSetting(4, 37);
        rig.Plug(mic);
        return mic;
    }

    std::unique_ptr<DeviceObjectAccess> shipped = MakeShippedDeviceModels();
};

} // namespace

TEST_F(ArrivalsThread, TheMessageThreadGoesOnWhileAnArrivingDeviceTakesItsTime)
{
    access = shipped.get();
    auto& s = Make();
    auto mic = PlugHeld("T1"); // the scan runs on this (the message) thread and returns without the answers
    const int target = rig.TargetOf(*mic);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return mic->Holds(); })) << "the object's first read went out";
    EXPECT_TRUE(s.IsArrivalPending(target));

    int handled = 0;
    for (int i = 0; i < 3; ++i)
        juce::MessageManager::callAsync([&handled] { ++handled; });
    ASSERT_TRUE(RunMessageLoopUntil([&] { return handled == 3; }));
    EXPECT_TRUE(s.IsArrivalPending(target)) << "messages were handled while the device kept its answer";
    EXPECT_EQ(s.FindRecordIndex(target), -1);
    EXPECT_TRUE(events.list.empty());

    mic->Release();
    ASSERT_TRUE(RunMessageLoopUntil([&] { return s.FindRecordIndex(target) >= 0; }));
    EXPECT_FALSE(s.IsArrivalPending(target));
    EXPECT_EQ(events.list, (decltype(events.list) { { "DeviceChanged", UID { target, 23 } } }));
    auto& record = s.devices[std::size_t(s.FindRecordIndex(target))];
    EXPECT_TRUE(record.connected.Get());
    auto* tolva = dynamic_cast<::TolvaUsb*>(record.device.get());
    ASSERT_NE(tolva, nullptr);
    EXPECT_EQ(tolva->target.Get(), target);
    EXPECT_EQ(tolva->level.Get(), 37) << "the settings read on the arrivals thread reached the object";
    EXPECT_TRUE(tolva->levelSwitch.Get());
}

TEST_F(ArrivalsThread, ADeviceThatLeavesDuringItsArrivalIsForgottenAndArrivesAnewWhenBack)
{
    access = shipped.get();
    auto& s = Make();
    auto mic = PlugHeld("T2");
    const int target = rig.TargetOf(*mic);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return mic->Holds(); }));

    rig.Unplug(mic);
    EXPECT_FALSE(s.IsArrivalPending(target));
    mic->Release(); // answers from a device that has gone reach nobody
    s.FlushArrivals(); // its exchanges end at once; the object built for it is dropped here
    EXPECT_EQ(s.FindRecordIndex(target), -1);
    EXPECT_TRUE(events.list.empty());

    rig.Plug(mic);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return s.FindRecordIndex(target) >= 0; }));
    EXPECT_EQ(events.list, (decltype(events.list) { { "DeviceChanged", UID { target, 23 } } }));
}

TEST_F(ArrivalsThread, ASilentReceiverIsAskedThereAndThenNotWaitedForOnTheMessageThread)
{
    auto& s = Make();
    auto rx = Plug(42, "R1"); // accepts every report and answers none
    const int target = rig.TargetOf(*rx);
    HidDeviceHandle hold(rig.Devices(), target);
    EXPECT_TRUE(s.IsArrivalPending(target));

    // The firmware questions wait out their time-outs on the arrivals thread while this thread runs on.
    ASSERT_TRUE(RunMessageLoopUntil([&] { return clock.Advance(250.0), s.FindRecordIndex(target) >= 0; }));
    EXPECT_EQ(events.Names(), std::vector<std::string> { "DeviceChanged" }) << "unanswered questions need no update";
    EXPECT_GE(rx->OutputReports().size(), 3u);
    EXPECT_TRUE(rig.Devices().IsSilent(target));

    // As soon as the device says anything it is waited for again.
    rx->Reply(1, { 'B', 'A' });
    ASSERT_TRUE(rig.WaitForInput());
    EXPECT_FALSE(rig.Devices().IsSilent(target));
}

TEST_F(ArrivalsThread, EndingTheSessionStopsAnArrivalAtItsNextExchange)
{
    // A microphone that answers nothing: its first reads would wait out one time-out after another.
    access = shipped.get();
    Make();
    auto mic = Plug(74, "Q1");
    const int target = rig.TargetOf(*mic);
    ASSERT_TRUE(RunMessageLoopUntil([&] { return !mic->OutputReports().empty(); })) << "the first read went out";

    const auto sentBefore = mic->OutputReports().size();
    session.reset(); // returns once the exchange in flight has stopped
    EXPECT_LE(mic->OutputReports().size(), sentBefore + 1) << "no further read went out";
    EXPECT_FALSE(rig.Devices().TrafficOf(target).has_value()) << "nothing built for the arrival holds the device";
    EXPECT_TRUE(events.list.empty());
    EXPECT_FALSE(rig.Devices().IsSilent(target)) << "exchanges called off say nothing of the device";
}
