/*
 * Checks how report ids and lengths change between a caller's buffer, the wire and the input ring.
 * OpenDevice plugs and opens a simulated device with a chosen report size and numbering; the tests
 * then write and inspect the device's output reports, or let it reply, wait for delivery and read.
 * A last table pins the slot size the ring picks for a report size.
 */
#include "HidTestSupport.h"

#include "devices/hid/HidDevices.h"

#include <array>
#include <numeric>

namespace {

class HidFraming : public plexo::test::HidRigTest
{
protected:
    /** Plugs a device with the given input report size and numbering, opens it, returns its target. */
    int OpenDevice(std::size_t reportSize, bool numbered)
    {
        device = Device(76, "FR" + std::to_string(reportSize));
        // Set before the plug, so that the scan and the open already see this size and numbering.
        auto props = device->Properties();
        props.maxInputReportSize = reportSize;
        props.numberedReports = numbered;
        device->SetProperties(props);
        rig.Plug(device);
        const int target = rig.TargetOf(*device);
        handle = std::make_unique<HidDeviceHandle>(rig.Devices(), target);
        return target;
    }

    std::shared_ptr<plexo::sim::SimulatedHidDevice> device;
    // A member of the derived fixture, so it is destroyed before the base's rig, whose HidDevices
    // it refers to.
    std::unique_ptr<HidDeviceHandle> handle;
};

TEST_F(HidFraming, WritePutsANonZeroReportIdInFrontOfTheData)
{
    const int target = OpenDevice(64, true);
    std::array<std::uint8_t, 27> data;
    std::iota(data.begin(), data.end(), std::uint8_t(100));

    struct Case
    {
        std::uint8_t reportId;
        std::size_t wireLength;
    };
    // Id 9 gives 28 wire bytes, 9 and then 100 to 126. Id 0 means no id byte, so the 27 data bytes
    // go out alone.
    for (const auto& c : {Case{9, 28}, Case{0, 27}})
    {
        device->ClearOutputReports();
        ASSERT_TRUE(rig.Devices().Write(target, c.reportId, data.data(), 27));
        const auto wire = device->OutputReports();
        ASSERT_EQ(wire.size(), 1u);
        EXPECT_EQ(wire[0].reportId, c.reportId);
        ASSERT_EQ(wire[0].bytes.size(), c.wireLength);
        const std::size_t offset = c.reportId != 0 ? 1 : 0;
        if (offset != 0)
        {
            EXPECT_EQ(wire[0].bytes[0], c.reportId);
        }
        EXPECT_TRUE(std::equal(data.begin(), data.end(), wire[0].bytes.begin() + std::ptrdiff_t(offset)));
    }
}

TEST_F(HidFraming, ANumberedReportIsStoredWithoutItsId)
{
    const int target = OpenDevice(64, true);
    std::vector<std::uint8_t> payload(63);
    std::iota(payload.begin(), payload.end(), std::uint8_t(1)); // wire bytes 1..63 follow the id
    device->Reply(9, payload);
    ASSERT_TRUE(rig.WaitForInput());

    std::array<std::uint8_t, 27> out{};
    // A read may take less than the report: out gets 1 to 27 of the 63 payload bytes, with no 9 in
    // front.
    ASSERT_TRUE(rig.Devices().Read(target, out.data(), 27));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), payload.begin()));
}

TEST_F(HidFraming, AnUnnumberedReportIsStoredWhole)
{
    const int target = OpenDevice(8, false);
    device->Reply(0, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(rig.WaitForInput());
    std::array<std::uint8_t, 8> out{};
    ASSERT_TRUE(rig.Devices().Read(target, out.data(), 8));
    EXPECT_EQ(out, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(HidFraming, AReadLongerThanTheSlotCopiesOneSlot)
{
    const int target = OpenDevice(8, false);
    device->Reply(0, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(rig.WaitForInput());
    std::array<std::uint8_t, 20> out;
    // 0xEE marks bytes the read must leave alone: 20 are asked for but the slot holds 8, so out[8]
    // to out[19] keep it.
    out.fill(0xEE);
    ASSERT_TRUE(rig.Devices().Read(target, out.data(), 20));
    EXPECT_EQ(out[7], 8);
    EXPECT_TRUE(std::all_of(out.begin() + 8, out.end(), [](auto b) { return b == 0xEE; }));
}

TEST(HidFramingSlots, SlotSizeIsTheNextPowerOfTwo)
{
    // An exact power of two stays as it is, while 65 goes up to 128.
    const std::pair<std::size_t, std::size_t> cases[] = {{64, 64}, {65, 128}, {1, 1}, {2, 2}, {3, 4}, {4096, 4096}};
    for (const auto& [reportSize, slotSize] : cases)
        EXPECT_EQ(plexo::HidReportRing::SlotSizeFor(reportSize), slotSize) << reportSize;
}

} // namespace
