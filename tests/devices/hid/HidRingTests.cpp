/*
 * Exercises the input report ring alone, through HidDevice's input callback, and through opens and
 * closes in HidDevices while reports arrive. Reports filled with one repeated number let a read
 * show both its place in the sequence and whether the copy is whole. The ring drops the oldest
 * reports when the writer gets more than a lap ahead, so a reader may see gaps but must not see
 * mixed or older data.
 */
#include "support/HangBound.h"
#include "HidTestSupport.h"

#include "AllocationCounter.h"
#include "devices/hid/HidDevice.h"
#include "devices/hid/HidDevices.h"
#include "devices/hid/HidReportRing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using plexo::HidReportRing;

/** A 64-byte report whose eight words all hold `n`: a torn copy shows mixed words. */
std::array<std::uint8_t, 64> Report(std::uint64_t n)
{
    std::array<std::uint8_t, 64> r;
    for (std::size_t w = 0; w < 8; ++w)
        std::memcpy(r.data() + w * 8, &n, 8);
    return r;
}

// Takes n from the first word and rebuilds the report from it, so one differing word is enough to
// fail. n is set even when the result is false.
bool Whole(const std::array<std::uint8_t, 64>& r, std::uint64_t& n)
{
    std::memcpy(&n, r.data(), 8);
    return r == Report(n);
}

TEST(HidRing, AfterALapTheReaderSkipsToTheOldestWholeReport)
{
    HidReportRing ring(64);
    // 1029 writes into 1,024 slots overwrite reports 1 to 5, so the first read gives 6, and 7 to
    // 1029 remain, which is 1,023 reports.
    for (std::uint64_t n = 1; n <= 1029; ++n)
        ring.Write(Report(n).data(), 64);

    std::array<std::uint8_t, 64> out{};
    std::uint64_t n = 0;
    ASSERT_TRUE(ring.Read(out.data(), 64));
    ASSERT_TRUE(Whole(out, n));
    EXPECT_EQ(n, 6u);
    int remaining = 0;
    while (ring.Read(out.data(), 64))
        ++remaining;
    EXPECT_EQ(remaining, 1023);
}

TEST(HidRing, ExactlyOneLapBehindStillReadsEveryReport)
{
    HidReportRing ring(64);
    // After exactly one lap the writer is back at the slot the reader is due to read, so the slot
    // position alone cannot tell a full ring from an empty one.
    for (std::uint64_t n = 1; n <= HidReportRing::kSlots; ++n)
        ring.Write(Report(n).data(), 64);
    std::array<std::uint8_t, 64> out{};
    std::uint64_t n = 0;
    ASSERT_TRUE(ring.Read(out.data(), 64));
    ASSERT_TRUE(Whole(out, n));
    EXPECT_EQ(n, 1u) << "1,024 waiting reports are not an empty ring";
}

TEST(HidRing, AShorterReportKeepsTheRestOfItsSlot)
{
    HidReportRing ring(8);
    const std::uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ring.Write(first, 8);
    for (std::size_t i = 1; i < HidReportRing::kSlots; ++i)
        ring.Write(first, 8);
    const std::uint8_t shorter[3] = {9, 9, 9};
    ring.Write(shorter, 3); // lands in slot 0 again
    std::array<std::uint8_t, 8> out{};
    // The 1,025th write pushed out the oldest report, so 1,023 full ones come before the short
    // one.
    for (std::size_t i = 0; i < HidReportRing::kSlots - 1; ++i)
        ASSERT_TRUE(ring.Read(out.data(), 8));
    ASSERT_TRUE(ring.Read(out.data(), 8));
    // Write copies only the 3 bytes given; 4 to 8 are left over from the report that was in the
    // slot before.
    EXPECT_EQ(out, (std::array<std::uint8_t, 8>{9, 9, 9, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(ring.Read(out.data(), 8));
}

TEST(HidRing, WriterAndReaderAllocateNothing)
{
    HidReportRing ring(64);
    const auto report = Report(1);
    std::array<std::uint8_t, 64> out{};
    // 2000 writes go past the 1,024 slots, so overwriting unread reports is covered too.
    PLEXO_EXPECT_NO_ALLOCATION(for (int i = 0; i < 2000; ++i) ring.Write(report.data(), 64));
    PLEXO_EXPECT_NO_ALLOCATION(while (ring.Read(out.data(), 64)) {});
}

TEST(HidRing, TheInputCallbackAllocatesNothingAfterOpen)
{
    plexo::FakeHidBackend bus;
    auto device = std::make_shared<plexo::FakeHidDevice>(plexo::sim::MakeSimulatedProperties(76, "S"));
    bus.Plug(device);
    HidDevice opened(bus, device->Properties(), 1);
    std::array<std::uint8_t, 64> wire = Report(7);
    // The callback gets the id as the first wire byte, which leaves 63 bytes for the reads below.
    wire[0] = 9;
    PLEXO_EXPECT_NO_ALLOCATION(for (int i = 0; i < 100; ++i) opened.OnInputReport(9, wire.data(), 64));
    std::array<std::uint8_t, 63> out{};
    PLEXO_EXPECT_NO_ALLOCATION(while (opened.Read(out.data(), 63)) {});
}

// Run under ThreadSanitizer: a writer at full speed against a polling reader. Every report read must be
// whole and newer than the one before.
TEST(HidRing, AReaderPollingAFullSpeedWriterSeesOnlyWholeReportsInOrder)
{
    HidReportRing ring(64);
    std::atomic<bool> done{false};
    constexpr std::uint64_t kReports = 200000;
    std::thread writer([&] {
        for (std::uint64_t n = 1; n <= kReports; ++n)
            ring.Write(Report(n).data(), 64);
        done.store(true);
    });

    std::uint64_t last = 0, reads = 0, torn = 0;
    std::array<std::uint8_t, 64> out{};
    for (;;)
    {
        // Loaded before the read: if it were loaded after an empty read, the writer could add its
        // last reports and finish in between, and the loop would leave them unread.
        const bool finished = done.load();
        if (!ring.Read(out.data(), 64))
        {
            if (finished)
                break;
            continue;
        }
        std::uint64_t n = 0;
        if (!Whole(out, n))
            ++torn;
        // Gaps are fine, as a slow reader gets lapped; a repeat or a step back is not.
        EXPECT_GT(n, last);
        last = n;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_GT(reads, 0u);
}

// Run under AddressSanitizer: opens and closes race the HID thread's deliveries.
class HidRingTransport : public plexo::test::HidRigTest
{
};

TEST_F(HidRingTransport, ClosingWhileReportsArriveIsSafe)
{
    auto device = Device(74, "T1");
    rig.Plug(device);
    const int target = rig.TargetOf(*device);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        const std::vector<std::uint8_t> payload(63, 0x5A);
        while (!stop.load())
        {
            device->Reply(9, payload);
            if (rig.Bus().PendingInputReports() > 256)
                std::this_thread::yield();
        }
    });
    std::array<std::uint8_t, 63> out{};
    for (int i = 0; i < 300; ++i)
    {
        rig.Devices().Open(target);
        rig.Devices().Read(target, out.data(), 63);
        rig.Devices().Close(target);
    }
    stop.store(true);
    // Joined first, so the 0x3C report below is sent after the last 0x5A one.
    producer.join();
    // The ring still works: a report sent now is read back whole, after whatever the bus still had queued.
    ASSERT_TRUE(rig.Devices().Open(target));
    device->Reply(9, std::vector<std::uint8_t>(63, 0x3C));
    bool gotNewReport = false;
    const auto deadline = std::chrono::steady_clock::now() + plexo::test::hangBound;
    while (!gotNewReport && std::chrono::steady_clock::now() < deadline)
    {
        // Cleared so that bytes of an earlier report cannot count towards the new one.
        out.fill(0);
        if (!rig.Devices().Read(target, out.data(), 63))
        {
            std::this_thread::yield();
            continue;
        }
        gotNewReport = std::count(out.begin(), out.end(), std::uint8_t(0x3C)) >= 62;
    }
    EXPECT_TRUE(gotNewReport) << "the new report arrives whole after the open/close stress";
    rig.Devices().Close(target);
}

} // namespace
