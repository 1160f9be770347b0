/*
 * Exercises the in-memory HID bus without hardware: plugging, opening, reports in both directions
 * and injected failures. A test plugs a shared device, opens a host with the properties the device
 * has after that plug, and checks what reaches each side. Input reports wait on the bus until
 * RunEvents is called, and where delays matter a hand-moved clock decides which are due.
 */
#include "platform/hid/FakeHidBackend.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

namespace {

using plexo::FakeHidBackend;
using plexo::FakeHidDevice;

// The default vendor is the one the bus lists; a device given another vendor can be plugged but
// stays out of CopyDevices.
plexo::HidDeviceProperties Props(std::uint16_t vendor = plexo::kMakerVendorId)
{
    plexo::HidDeviceProperties p;
    p.vendorId = vendor;
    p.productId = 76;
    p.usagePage = 0xFF00;
    p.maxInputReportSize = 64;
    p.numberedReports = true;
    return p;
}

struct Recorder : plexo::HidInputHandler
{
    void OnInputReport(std::uint8_t id, const std::uint8_t* report, std::size_t length) noexcept override
    {
        // Copies the bytes, so the tests can compare them after the callback has returned.
        reports.push_back({id, std::vector<std::uint8_t>(report, report + length)});
    }
    std::vector<plexo::FakeHidReport> reports;
};

TEST(FakeHidBackend, EachPlugIsANewEnumerationOfTheMakersDevices)
{
    FakeHidBackend bus;
    auto device = std::make_shared<FakeHidDevice>(Props());
    bus.Plug(std::make_shared<FakeHidDevice>(Props(0x046D)));
    const auto first = bus.Plug(device);
    bus.Unplug(device);
    const auto second = bus.Plug(device);
    // The same device object gets a new id at each plug, so an id kept from before an unplug does
    // not name the later enumeration.
    EXPECT_NE(first, second);
    const auto listed = bus.CopyDevices();
    ASSERT_EQ(listed.size(), 1u) << "only vendor 0xF0A5 is matched";
    EXPECT_EQ(listed[0].uniqueId, second);
}

TEST(FakeHidBackend, AHostOfAnEarlierEnumerationCanNoLongerTalk)
{
    FakeHidBackend bus;
    auto device = std::make_shared<FakeHidDevice>(Props());
    bus.Plug(device);
    auto host = bus.OpenDevice(device->Properties());
    ASSERT_TRUE(host && host->IsOpen());
    bus.Unplug(device);
    bus.Plug(device);
    const std::uint8_t wire[2] = {9, 1};
    // The same device is plugged in again, but this host belongs to the first plug: its write
    // fails and the device records nothing.
    EXPECT_FALSE(host->SetReport(9, wire, 2));
    EXPECT_TRUE(device->OutputReports().empty());
    EXPECT_EQ(bus.OpenDevice(plexo::HidDeviceProperties{}), nullptr) << "unknown uniqueId";
}

TEST(FakeHidBackend, DelayedReportsWaitForTheClock)
{
    plexo::ManualClock clock;
    FakeHidBackend bus(clock);
    auto device = std::make_shared<FakeHidDevice>(Props());
    bus.Plug(device);
    auto host = bus.OpenDevice(device->Properties());
    Recorder recorder;
    host->SetInputHandler(&recorder);

    // Queued first but due at 5, so the first RunEvents delivers only the undelayed report sent
    // after it.
    device->SendInputReport(9, {1, 2}, 5.0);
    device->SendInputReport(9, {3}, 0.0);
    bus.RunEvents(0);
    ASSERT_EQ(recorder.reports.size(), 1u);
    // The id leads the received bytes: {3} sent under id 9 arrives as {9, 3}.
    EXPECT_EQ(recorder.reports[0], (plexo::FakeHidReport{9, {9, 3}}));

    clock.Advance(5.0);
    bus.RunEvents(0);
    ASSERT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(recorder.reports[1], (plexo::FakeHidReport{9, {9, 1, 2}}));

    host->SetInputHandler(nullptr);
    device->SendInputReport(9, {4});
    bus.RunEvents(0);
    EXPECT_EQ(recorder.reports.size(), 2u) << "nothing reaches a removed handler";
}

TEST(FakeHidBackend, AReplysDelayCountsFromTheRequestsArrival)
{
    // A test that saw the request sent moves the clock on while the device's handler has not run yet: the
    // reply is still due its delay after the request came, not after the handler ran.
    plexo::ManualClock clock(0.0);
    FakeHidBackend bus(clock);
    struct LateHandler : FakeHidDevice
    {
        LateHandler(const plexo::HidDeviceProperties& p, plexo::ManualClock& c) : FakeHidDevice(p), clock(c) {}
        bool OnOutputReport(const plexo::FakeHidReport&) override
        {
            // If the delay ran from here, the reply would be due at 2001 + 2500 = 4501 and the
            // RunEvents at 2500 would deliver nothing.
            clock.SetNow(2001.0); // the handler's thread was held up past the asker's time-out
            SendInputReport(9, { 54, 'A', 1 }, 2500.0);
            return true;
        }
        plexo::ManualClock& clock;
    };
    auto device = std::make_shared<LateHandler>(Props(), clock);
    bus.Plug(device);
    auto host = bus.OpenDevice(device->Properties());
    Recorder recorder;
    host->SetInputHandler(&recorder);
    const std::uint8_t request[2] = { 9, 54 };
    ASSERT_TRUE(host->SetReport(9, request, 2));
    clock.SetNow(2500.0);
    bus.RunEvents(0);
    EXPECT_EQ(recorder.reports.size(), 1u) << "due 2500 ms after the request came at 0";
}

TEST(FakeHidBackend, FailuresCanBeInjected)
{
    FakeHidBackend bus;
    auto device = std::make_shared<FakeHidDevice>(Props());
    bus.Plug(device);
    device->SetOpenFails(true);
    // A refused open still returns a host, one that is not open; only an unknown uniqueId gives a
    // null pointer.
    EXPECT_FALSE(bus.OpenDevice(device->Properties())->IsOpen());
    device->SetOpenFails(false);
    auto host = bus.OpenDevice(device->Properties());
    EXPECT_EQ(device->OpenCount(), 1);
    device->SetWriteFails(true);
    const std::uint8_t byte = 0;
    EXPECT_FALSE(host->SetReport(0, &byte, 1));
    // Destroying the host is what closes the device, so the count falls from 1 to 0.
    host.reset();
    EXPECT_EQ(device->OpenCount(), 0);
    bus.SetStartFails(true);
    EXPECT_FALSE(bus.Start());
}

} // namespace
