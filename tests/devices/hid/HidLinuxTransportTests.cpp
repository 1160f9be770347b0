/*
 * Runs the Linux HID backend over a fixture sysfs tree and checks which devices HidDevices lists
 * and what it reports for them. The supported products come from the base fixture's SetUp and the
 * expected targets from MakeDeviceKey. The device directory does not exist, so discovery works
 * while opening fails.
 */
#include "HidTestSupport.h"

#include "devices/hid/HidDevices.h"
#include "platform/hid/LinuxHidBackend.h"

#include "Fixtures.h"

namespace {

class HidLinuxTransport : public plexo::test::HidRigTest
{
};

TEST_F(HidLinuxTransport, ScanOfTheFixtureTreeKeepsTheVendorInterfaces)
{
    plexo::LinuxHidBackend backend(plexo::test::Fixture("hid/sysfs").getFullPathName().toStdString(), "/nonexistent-dev");
    HidDevices devices(backend);
    // The constructor has already scanned; without the timer the table stays as that scan left it.
    devices.stopTimer();

    const int farovin = MakeDeviceKey(61605, 76, "ABC123");
    const int embrelo = MakeDeviceKey(61605, 35, "01340000");
    std::vector<int> expected = {farovin, embrelo};
    // GetTargets returns keys in ascending order, which the order of the products does not give.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(devices.GetTargets(), expected);

    struct Case
    {
        int target;
        const char* name;
        const char* serial;
        FirmwareVersion version;
        const char* uniqueId;
    };
    for (const auto& c : {Case{farovin, "Farovin", "ABC123", {1, 2, 3}, "10"}, Case{embrelo, "Embrelo", "01340000", {1, 0, 0}, "12"}})
    {
        const auto info = devices.GetDeviceInfo(c.target);
        ASSERT_TRUE(info.has_value()) << c.name;
        EXPECT_EQ(info->name, c.name);
        EXPECT_EQ(info->serialNumber, c.serial);
        EXPECT_EQ(info->firmwareVersion, c.version);
        EXPECT_EQ(info->uniqueId, c.uniqueId);
    }
    // The nodes don't exist here: the device is found but cannot be opened, so it stays silent.
    HidDeviceHandle handle(devices, farovin);
    const std::uint8_t data[2] = {1, 2};
    EXPECT_FALSE(devices.Write(farovin, 9, data, 2));
}

} // namespace
