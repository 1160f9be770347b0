/*
 * Checks the simulated HID device: scripted rules answer first, and a model's HandleOutputReport
 * gets what no rule matches. The fixture opens one device; Send writes to it and Received drains
 * its replies, so a test can compare what went out with what came back.
 */
#include "HidTestSupport.h"

#include "devices/hid/HidDevices.h"

#include <array>

namespace {

using plexo::sim::Bytes;

class HidSimulator : public plexo::test::HidRigTest
{
protected:
    void SetUp() override
    {
        // The base rebuilds the supported-device list, which must hold product 99 before the plug
        // for the scan to add it.
        HidRigTest::SetUp();
        device = Device(99, "Q1");
        rig.Plug(device);
        target = rig.TargetOf(*device);
        handle = std::make_unique<HidDeviceHandle>(rig.Devices(), target);
    }

    bool Send(std::uint8_t reportId, Bytes payload) { return rig.Devices().Write(target, reportId, payload.data(), std::uint16_t(payload.size())); }

    std::vector<Bytes> Received()
    {
        rig.WaitForInput();
        std::vector<Bytes> out;
        std::array<std::uint8_t, 63> buffer{};
        // Takes 4 bytes of each report until nothing is waiting, so the scripted replies here are
        // 4 bytes long.
        while (rig.Devices().Read(target, buffer.data(), 4))
            out.emplace_back(buffer.begin(), buffer.begin() + 4);
        return out;
    }

    std::shared_ptr<plexo::sim::SimulatedHidDevice> device;
    int target = 0;
    std::unique_ptr<HidDeviceHandle> handle;
};

TEST_F(HidSimulator, RulesMatchByReportIdAndPrefixInOrderAndCanBeUsedUp)
{
    // The first {'B', 1} uses up this rule and gets 1; the second falls through to the shorter
    // prefix below and gets 2.
    device->Script().On(1, {'B', 1}).Reply(1, {'B', 'A', 1, 0}).Times(1);
    device->Script().On(1, {'B'}).Reply(1, {'B', 'A', 2, 0});
    device->Script().On(1, {'S'}).Silent();
    // An empty prefix matches whatever report 2 carries. The refused {'X'} still appears among the
    // output payloads.
    device->Script().On(2, {}).Refuse();

    EXPECT_TRUE(Send(1, {'B', 1}));
    EXPECT_TRUE(Send(1, {'B', 1}));
    EXPECT_TRUE(Send(1, {'S'}));
    EXPECT_FALSE(Send(2, {'X'}));
    EXPECT_TRUE(Send(3, {'Z'})) << "unscripted reports are accepted silently";
    EXPECT_EQ(Received(), (std::vector<Bytes>{{'B', 'A', 1, 0}, {'B', 'A', 2, 0}}));
    EXPECT_EQ(device->OutputPayloads(), (std::vector<Bytes>{{'B', 1}, {'B', 1}, {'S'}, {'X'}, {'Z'}}));
}

class EchoModel : public plexo::sim::SimulatedHidDevice
{
public:
    using SimulatedHidDevice::SimulatedHidDevice;

protected:
    bool HandleOutputReport(std::uint8_t reportId, const std::uint8_t* payload, std::size_t length) override
    {
        Reply(reportId, Bytes(payload, payload + length));
        return true;
    }
};

TEST_F(HidSimulator, AModelAnswersWhatTheScriptLeaves)
{
    auto model = std::make_shared<EchoModel>(plexo::sim::MakeSimulatedProperties(51, "OB1"));
    model->Script().On(9, {0xFF}).Silent();
    rig.Plug(model);
    const int modelTarget = rig.TargetOf(*model);
    HidDeviceHandle open(rig.Devices(), modelTarget);
    const std::uint8_t silent[2] = {0xFF, 1}, echoed[2] = {7, 8};
    // Sent first, so that an answer to it would be read ahead of {7, 8}.
    ASSERT_TRUE(rig.Devices().Write(modelTarget, 9, silent, 2));
    ASSERT_TRUE(rig.Devices().Write(modelTarget, 9, echoed, 2));
    ASSERT_TRUE(rig.WaitForInput());
    std::array<std::uint8_t, 2> reply{};
    ASSERT_TRUE(rig.Devices().Read(modelTarget, reply.data(), 2));
    EXPECT_EQ(reply, (std::array<std::uint8_t, 2>{7, 8}));
    EXPECT_FALSE(rig.Devices().Read(modelTarget, reply.data(), 2));
}

} // namespace
