/*
 * Drives HidDevices through its life with simulated devices: scans fill a table keyed by vendor,
 * product and serial text, signals report arrivals and departures, and counted opens allow reads
 * and writes. Most tests use the rig, where a plug or unplug also scans unless told not to; the
 * tests of the shared tick and of start-up build their own bus and HidDevices. Replies are
 * delivered on the HID thread, so reads that expect data come after WaitForInput. The slow-device
 * test adds threads to check which calls may wait for a send and which must answer at once.
 */
#include "HidTestSupport.h"

#include "MessageLoop.h"
#include "devices/hid/HidDevices.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using plexo::sim::TargetEvent;
using Kind = plexo::sim::TargetEvent::Kind;

class HidTransport : public plexo::test::HidRigTest
{
protected:
    // Writes one byte as a probe, since a write to a closed or unknown target fails. It leaves a
    // report on the device, and a device that refuses the write looks closed too.
    bool IsOpen(int target)
    {
        const std::uint8_t byte = 0;
        return rig.Devices().Write(target, 1, &byte, 1);
    }
};

TEST_F(HidTransport, OnlyTheVendorUsagePageOfASupportedProductIsAdded)
{
    auto otherInterface = Device(76, "S1");
    // Product 76 is supported, so the usage page is the only thing that can keep this interface
    // out; 0x000C is HID's Consumer page, not a vendor page.
    auto props = otherInterface->Properties();
    props.usagePage = 0x000C;
    otherInterface->SetProperties(props);
    rig.Plug(otherInterface);
    rig.Plug(Device(95, "W3")); // has a type but is not supported
    EXPECT_TRUE(rig.Devices().GetTargets().empty());
    EXPECT_TRUE(rig.Events().empty());
}

TEST_F(HidTransport, UpdateModeDeviceIsAddedUnderItsUpdateModeKeyWithTheRowName)
{
    // 77 is not among the products SetUp passes in, yet it is accepted, with the name product 76
    // has. The key is made from 77 itself.
    auto device = Device(77, "ABC123");
    rig.Plug(device);
    const int target = MakeDeviceKey(61605, 77, "ABC123");
    ASSERT_EQ(rig.Events(), (std::vector<TargetEvent>{{Kind::Added, target}}));
    const auto info = rig.Devices().GetDeviceInfo(target);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, "Farovin");
    EXPECT_EQ(info->productId, 77);
    EXPECT_EQ(info->vendorId, 61605);
    EXPECT_EQ(info->usagePage, 0xFF00);
    EXPECT_EQ(info->serialNumber, "ABC123");
    EXPECT_EQ(info->firmwareVersion, (FirmwareVersion{1, 0, 0}));
    EXPECT_EQ(info->uniqueId, juce::String(int(device->Properties().uniqueId)));
}

TEST_F(HidTransport, ReplugBetweenScansIsRemovedThenAddedWithTheSameIdInOneScan)
{
    auto device = Device(35, "E1");
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    rig.ClearEvents();

    // With false neither call scans, so one scan sees both changes. The key is the same before and
    // after, so comparing keys alone would not show that the device was replugged.
    rig.Unplug(device, false);
    rig.Plug(device, false);
    rig.Scan();
    EXPECT_EQ(rig.Events(), (std::vector<TargetEvent>{{Kind::Removed, target}, {Kind::Added, target}}));

    rig.ClearEvents();
    rig.Scan();
    EXPECT_TRUE(rig.Events().empty()) << "a device that stays is not announced again";
}

TEST_F(HidTransport, SignalsComeAfterTheTableChanged)
{
    auto device = Device(35, "E1");
    const int target = rig.TargetOf(*device);
    // Each starts at the opposite of what is expected, so a signal that does not fire fails the
    // test.
    bool presentWhenAdded = false, presentWhenRemoved = true;
    sigslot::scoped_connection a = rig.Devices().TargetAdded.connect([&](int t) { presentWhenAdded = rig.Devices().GetDeviceInfo(t).has_value(); });
    sigslot::scoped_connection r = rig.Devices().TargetRemoved.connect([&](int t) { presentWhenRemoved = rig.Devices().GetDeviceInfo(t).has_value(); });
    rig.Plug(device);
    rig.Unplug(device);
    EXPECT_TRUE(presentWhenAdded);
    EXPECT_FALSE(presentWhenRemoved);
    EXPECT_FALSE(rig.Devices().GetDeviceInfo(target).has_value());
}

TEST_F(HidTransport, OnASharedTickEachTickScansAsTheScanTimerWould)
{
    plexo::FakeHidBackend bus;
    plexo::PollTick tick(HidDevices::kScanPeriodMs); // never started: the test is its tick
    // Scans run on the tick given here, so the object's own timer must stay off; with both, a
    // device could be scanned for outside the ticks this test counts.
    HidDevices devices(bus, tick);
    EXPECT_FALSE(devices.isTimerRunning());
    std::vector<std::pair<char, int>> events;
    sigslot::scoped_connection a = devices.TargetAdded.connect([&](int t) { events.push_back({ '+', t }); });
    sigslot::scoped_connection r = devices.TargetRemoved.connect([&](int t) { events.push_back({ '-', t }); });

    auto device = Device(35, "E1");
    bus.Plug(device);
    EXPECT_TRUE(events.empty());
    tick.Tick(); // one scan period
    const int target = rig.TargetOf(*device);
    EXPECT_EQ(events, (std::vector<std::pair<char, int>>{ { '+', target } }));
    bus.Unplug(device);
    tick.Tick();
    EXPECT_EQ(events, (std::vector<std::pair<char, int>>{ { '+', target }, { '-', target } }));
}

TEST_F(HidTransport, OpenIsCounted)
{
    auto device = Device(21, "C1");
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    EXPECT_FALSE(IsOpen(target)) << "present but not opened";

    EXPECT_NE(rig.Devices().Open(target), 0u);
    // Two opens share one open of the device itself: OpenCount stays at 1, and only the second
    // Close takes it to 0.
    EXPECT_NE(rig.Devices().Open(target), 0u);
    rig.Devices().Close(target);
    EXPECT_TRUE(IsOpen(target));
    EXPECT_EQ(device->OpenCount(), 1);
    rig.Devices().Close(target);
    EXPECT_FALSE(IsOpen(target));
    EXPECT_EQ(device->OpenCount(), 0);
    rig.Devices().Close(target); // closed: nothing happens
}

TEST_F(HidTransport, ReadWithNothingWaitingReturnsFalseAndLeavesTheDestination)
{
    auto device = Device(21, "C1");
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    HidDeviceHandle handle(rig.Devices(), target);
    std::array<std::uint8_t, 8> destination;
    destination.fill(0xEE);
    EXPECT_FALSE(rig.Devices().Read(target, destination.data(), 8));
    EXPECT_TRUE(std::all_of(destination.begin(), destination.end(), [](auto b) { return b == 0xEE; }));
}

TEST_F(HidTransport, UnknownTargetsDoNothing)
{
    std::uint8_t byte = 7;
    EXPECT_EQ(rig.Devices().Open(1234), 0u);
    rig.Devices().Close(1234);
    EXPECT_FALSE(rig.Devices().Write(1234, 1, &byte, 1));
    EXPECT_FALSE(rig.Devices().Read(1234, &byte, 1));
    EXPECT_FALSE(rig.Devices().GetDeviceInfo(-1).has_value());
    EXPECT_EQ(byte, 7);
}

TEST_F(HidTransport, SerialTextFallsBackToTheLocation)
{
    struct Case
    {
        std::string serial;
        std::uint32_t location;
        const char* expected;
    };
    // A serial wins over the location. Without one the text is the location as eight upper-case
    // hex digits, so 0x0000ABCD gives 0000ABCD; location 0 gives no text at all.
    const Case cases[] = {{"ABC123", 0x01230000, "ABC123"}, {"", 0x01230000, "01230000"}, {"", 0x0000ABCD, "0000ABCD"}, {"", 0, ""}};
    for (const auto& c : cases)
    {
        auto device = Device(35, c.serial);
        auto props = device->Properties();
        props.locationId = c.location;
        device->SetProperties(props);
        rig.Plug(device);
        // The key uses the text after the fallback, so units without a serial are told apart by
        // their location.
        const int target = MakeDeviceKey(61605, 35, c.expected);
        const auto info = rig.Devices().GetDeviceInfo(target);
        ASSERT_TRUE(info.has_value()) << c.expected;
        EXPECT_EQ(info->serialNumber, c.expected);
        rig.Unplug(device);
    }
}

TEST_F(HidTransport, AStaleHandleClosesOnlyTheDeviceItOpened)
{
    auto device = Device(53, "CV1");
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    auto stale = std::make_unique<HidDeviceHandle>(rig.Devices(), target);
    ASSERT_TRUE(stale->IsOpen());

    rig.Unplug(device);
    EXPECT_FALSE(IsOpen(target)) << "the scan closes a vanished device whatever its opens";
    rig.Plug(device);
    HidDeviceHandle current(rig.Devices(), target);
    ASSERT_TRUE(current.IsOpen());

    // This handle has the same target number as current. A close that went by target alone would
    // end current's open and leave OpenCount at 0.
    stale.reset();
    EXPECT_TRUE(IsOpen(target));
    EXPECT_EQ(device->OpenCount(), 1);
}

TEST_F(HidTransport, ASecondDeviceWithTheSameKeyIsIgnoredWhileTheFirstIsPresent)
{
    auto first = Device(58, "SAME");
    auto second = Device(58, "SAME");
    rig.Plug(first);
    rig.Plug(second);
    const int target = rig.TargetOf(*first);
    ASSERT_EQ(rig.Events(), (std::vector<TargetEvent>{{Kind::Added, target}}));
    rig.ClearEvents();
    // The second device is found again by each scan; it must neither be announced nor take over.
    for (int i = 0; i < 10; ++i)
        rig.Scan();
    EXPECT_TRUE(rig.Events().empty());
    // The key is the same for both devices, so uniqueId is what tells which one holds it.
    EXPECT_EQ(rig.Devices().GetDeviceInfo(target)->uniqueId, juce::String(int(first->Properties().uniqueId)));

    // Once the first leaves, the second takes the id in the same scan.
    rig.Unplug(first);
    // One unplug runs one scan, which both frees the key and gives it away. Removed comes first,
    // so listeners can drop the old device before they meet the new one.
    EXPECT_EQ(rig.Events(), (std::vector<TargetEvent>{{Kind::Removed, target}, {Kind::Added, target}}));
    EXPECT_EQ(rig.Devices().GetDeviceInfo(target)->uniqueId, juce::String(int(second->Properties().uniqueId)));
}

TEST_F(HidTransport, ReportSizesOutsideOneTo4096AreSkipped)
{
    struct Case
    {
        std::size_t size;
        bool added;
    };
    // 1 and 4096 are the last sizes accepted; one step outside, at 0 and 4097, the device is left
    // out of the table, not listed with a clamped size.
    for (const auto& c : {Case{0, false}, Case{4097, false}, Case{1, true}, Case{4096, true}})
    {
        auto device = Device(62, "A" + std::to_string(c.size));
        auto props = device->Properties();
        props.maxInputReportSize = c.size;
        device->SetProperties(props);
        rig.Plug(device);
        EXPECT_EQ(rig.Devices().GetDeviceInfo(rig.TargetOf(*device)).has_value(), c.added) << c.size;
        rig.Unplug(device);
    }
}

TEST_F(HidTransport, AVanishedDeviceIsClosedForEveryHolder)
{
    auto device = Device(74, "T1");
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    rig.Devices().Open(target);
    rig.Devices().Open(target);
    // The scan after the unplug closes the device although two opens are outstanding. The two
    // closes at the end then have nothing to release and must do nothing.
    rig.Unplug(device);
    EXPECT_FALSE(IsOpen(target));
    std::uint8_t byte = 0;
    EXPECT_FALSE(rig.Devices().Read(target, &byte, 1));
    rig.Devices().Close(target);
    rig.Devices().Close(target);
}

TEST_F(HidTransport, ADeviceThatCannotBeOpenedIsStoredButSilent)
{
    auto device = Device(84, "F1");
    device->SetOpenFails(true);
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    // Open gives a nonzero result although the device itself failed to open, so that result does
    // not prove that reports can flow; the failing Write shows it.
    EXPECT_NE(rig.Devices().Open(target), 0u);
    std::uint8_t byte = 0;
    EXPECT_FALSE(rig.Devices().Write(target, 1, &byte, 1));
    device->SendInputReport(1, {1, 2, 3});
    EXPECT_FALSE(rig.Devices().Read(target, &byte, 1));
    EXPECT_TRUE(device->OutputReports().empty());
}

TEST_F(HidTransport, TargetsAreSortedAscending)
{
    std::vector<int> expected;
    for (const char* serial : {"a", "b", "c", "d", "e", "f"})
    {
        auto device = Device(26, serial);
        rig.Plug(device);
        expected.push_back(rig.TargetOf(*device));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rig.Devices().GetTargets(), expected);
}

TEST_F(HidTransport, InputReportsArriveInOrderOnTheHidThread)
{
    auto device = Device(86, "P1");
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    HidDeviceHandle handle(rig.Devices(), target);
    for (std::uint8_t i = 1; i <= 5; ++i)
        device->Reply(1, {i, std::uint8_t(i * 2)});
    ASSERT_TRUE(rig.WaitForInput());
    for (std::uint8_t i = 1; i <= 5; ++i)
    {
        std::array<std::uint8_t, 2> reply{};
        ASSERT_TRUE(rig.Devices().Read(target, reply.data(), 2));
        EXPECT_EQ(reply, (std::array<std::uint8_t, 2>{i, std::uint8_t(i * 2)}));
    }
}

TEST_F(HidTransport, AScriptedDeviceAnswersAnExchange)
{
    auto device = Device(42, "R1");
    // Rules match by prefix, so the 16-byte request, 'B' followed by zeros, is answered.
    device->Script().On(1, {'B'}).Reply(1, {'B', 'A', 1});
    device->Script().On(1, {'Q'}).Refuse();
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    HidDeviceHandle handle(rig.Devices(), target);

    // Held from the request to the reply, so that another exchange with this target under the same
    // lock cannot read the answer meant for this one.
    std::lock_guard<HidDevices::ExchangeMutex> exchange(rig.Devices().exchangeLock.For(target));
    const std::uint8_t request[16] = {'B'};
    ASSERT_TRUE(rig.Devices().Write(target, 1, request, 16));
    ASSERT_TRUE(rig.WaitForInput());
    std::array<std::uint8_t, 3> reply{};
    ASSERT_TRUE(rig.Devices().Read(target, reply.data(), 3));
    EXPECT_EQ(reply, (std::array<std::uint8_t, 3>{'B', 'A', 1}));
    const std::uint8_t refused[16] = {'Q'};
    EXPECT_FALSE(rig.Devices().Write(target, 1, refused, 16));
}

/** A device that takes a report only once let go, as a device busy with something else can keep a send
    waiting for seconds. */
class SlowToTake final : public plexo::FakeHidDevice
{
public:
    using FakeHidDevice::FakeHidDevice;
    bool OnOutputReport(const plexo::FakeHidReport&) override
    {
        std::unique_lock<std::mutex> hold(lock);
        ++arrived;
        // The test waits on the same condition variable, so it is woken here before this thread
        // goes to wait.
        changed.notify_all();
        // Gives up the mutex while waiting, which is what lets WaitForASend and LetGo take it from
        // other threads.
        changed.wait(hold, [this] { return letGo; });
        return true;
    }
    void WaitForASend()
    {
        std::unique_lock<std::mutex> hold(lock);
        // The count stays up, so a send that arrived before this call is seen too and the wait
        // does not hang.
        changed.wait(hold, [this] { return arrived > 0; });
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> hold(lock);
        letGo = true;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    bool letGo = false;
};

TEST_F(HidTransport, ASlowSendHoldsOnlyItsOwnDeviceAndAJobWaitsItOut)
{
    auto slow = std::make_shared<SlowToTake>(plexo::sim::MakeSimulatedProperties(21, "SLOW"));
    auto other = Device(76, "S1");
    rig.Plug(slow);
    rig.Plug(other);
    const int slowTarget = rig.TargetOf(*slow), otherTarget = rig.TargetOf(*other);
    HidDeviceHandle slowOpen(rig.Devices(), slowTarget), otherOpen(rig.Devices(), otherTarget);
    auto& devices = rig.Devices();
    const std::uint8_t byte = 7;
    // The checks up to LetGo must not return early: futures from std::async wait in their
    // destructors, and this send ends only once LetGo is called.
    auto first = std::async(std::launch::async, [&] { return devices.Write(slowTarget, 1, &byte, 1); });
    // Past this point the first send is inside the device, so the calls below meet a send in
    // progress.
    slow->WaitForASend();

    // While that send waits: the tables, the other device and the slow one's own state answer at once.
    auto meanwhile = std::async(std::launch::async, [&] {
        EXPECT_TRUE(devices.GetDeviceInfo(slowTarget).has_value());
        EXPECT_TRUE(devices.TrafficOf(slowTarget).has_value());
        std::uint8_t read = 0;
        EXPECT_FALSE(devices.Read(slowTarget, &read, 1));
        EXPECT_TRUE(devices.Write(otherTarget, 1, &byte, 1));
        EXPECT_NE(devices.Open(otherTarget), 0u);
        devices.Close(otherTarget);
    });
    // Bounded, so that a call stuck behind the slow send shows up as a failed check; LetGo then
    // frees it.
    const bool answered = meanwhile.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "a call waited for another thread's send to a slow device";

    // A job taking the device waits for the send already let through; one queued behind it is refused.
    auto queued = std::async(std::launch::async, [&] { return devices.Write(slowTarget, 1, &byte, 1); });
    // The hold must take effect for other sends before it has finished waiting for the first one;
    // otherwise queued could take its turn as soon as the first send ends.
    auto hold = std::async(std::launch::async, [&] { devices.HoldForJob(slowTarget, true); });
    EXPECT_EQ(hold.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "the job began while a send to its device was still going";
    slow->LetGo();
    meanwhile.wait();
    hold.wait();
    EXPECT_TRUE(first.get());
    EXPECT_FALSE(queued.get()) << "a send that waited its turn reached a device a job holds";
    EXPECT_FALSE(devices.Write(slowTarget, 1, &byte, 1));
    EXPECT_EQ(slow->OutputReports().size(), 1u);
    devices.HoldForJob(slowTarget, false);
}

TEST_F(HidTransport, ACrowdIsSignalledAFewAtATimeOnTheTickAndTheRestInTheNextMessages)
{
    plexo::FakeHidBackend bus;
    plexo::PollTick tick(HidDevices::kScanPeriodMs); // never started: the test is its tick
    HidDevices devices(bus, tick);
    // Listeners that take a millisecond over each device: a crowd of 40 costs 40 ms of signals.
    int added = 0, removed = 0;
    sigslot::scoped_connection a = devices.TargetAdded.connect([&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++added;
    });
    sigslot::scoped_connection r = devices.TargetRemoved.connect([&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++removed;
    });
    constexpr int kCrowd = 40;
    std::vector<std::shared_ptr<plexo::sim::SimulatedHidDevice>> crowd;
    for (int i = 0; i < kCrowd; ++i)
        crowd.push_back(Device(21, "CROWD" + std::to_string(i)));

    for (const auto& device : crowd)
        bus.Plug(device);
    // One tick signals some of the 40 devices but not all, so a large arrival does not keep the
    // message thread busy for the whole crowd; the rest follow as the message loop runs.
    tick.Tick();
    EXPECT_GE(added, 1);
    EXPECT_LT(added, kCrowd) << "one message signalled the whole crowd";
    EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return added == kCrowd; })) << added;
    EXPECT_EQ(devices.GetTargets().size(), std::size_t(kCrowd));

    for (const auto& device : crowd)
        bus.Unplug(device);
    tick.Tick();
    EXPECT_GE(removed, 1);
    EXPECT_LT(removed, kCrowd) << "one message signalled the whole crowd's departure";
    EXPECT_TRUE(plexo::test::RunMessageLoopUntil([&] { return removed == kCrowd; })) << removed;
    EXPECT_TRUE(devices.GetTargets().empty());
    // Checked after the removals as well, so a late or repeated Added would show.
    EXPECT_EQ(added, kCrowd) << "a device signalled twice";
}

TEST(HidTransportWithoutService, NoDevicesWhenTheServiceCannotStart)
{
    plexo::FakeHidBackend bus;
    // Set before HidDevices is built, because its constructor already needs the service for the
    // first scan.
    bus.SetStartFails(true);
    bus.Plug(std::make_shared<plexo::FakeHidDevice>(plexo::sim::MakeSimulatedProperties(21, "C1")));
    HidDevices devices(bus);
    EXPECT_FALSE(devices.IsAvailable());
    EXPECT_TRUE(devices.GetTargets().empty());
    EXPECT_EQ(devices.Open(MakeDeviceKey(61605, 21, "C1")), 0u);
}

TEST(HidTransportWithoutService, TheFirstScanRunsInTheConstructor)
{
    plexo::FakeHidBackend bus;
    // Plugged before the constructor runs, and no scan is asked for, so the constructor alone must
    // find it. No fixture rebuilds the supported list here, so product 21 has to be accepted
    // without that.
    bus.Plug(std::make_shared<plexo::FakeHidDevice>(plexo::sim::MakeSimulatedProperties(21, "C1")));
    HidDevices devices(bus);
    EXPECT_EQ(devices.GetTargets(), std::vector<int>{MakeDeviceKey(61605, 21, "C1")});
    EXPECT_TRUE(devices.isTimerRunning());
    EXPECT_EQ(devices.getTimerInterval(), 250);
}

} // namespace
