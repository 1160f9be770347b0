#include "session/DeviceNames.h"

#include "sim/HidTestRig.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceNames, WirelessTransmitterNamesByFamily)
{
    struct Case { int channel; std::uint16_t product; const char* name; };
    const Case cases[] = {
        { 1, 68, "Mirvex TX1" }, { 2, 70, "Mirvex TX2" }, { 1, 86, "Prova TX1" }, { 2, 88, "Prova TX2" },
        { 1, 99, "Quizo TX1" },  { 1, 31, "Wexo II TX1" }, { 2, 97, "Wexo II TX2" }, { 1, 105, "Wexo II TX1" },
        { 3, 30, "Wexo II TX2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetWirelessTxName(c.channel, c.product), c.name) << c.product << "/" << c.channel;
}

TEST(DeviceNames, ChannelNamesByProduct)
{
    plexo::sim::HidTestRig rig;
    HidDevices& devices = rig.Devices();
    auto embrelo = rig.PlugNew(plexo::sim::MakeSimulatedProperties(35, "E1"));
    auto farovin = rig.PlugNew(plexo::sim::MakeSimulatedProperties(76, "F1"));
    const int e = rig.TargetOf(*embrelo);
    const int f = rig.TargetOf(*farovin);

    EXPECT_EQ(GetDeviceName(devices, { { e, BaseSessionInfo::Embrelo }, 1 }, 35), "Embrelo 1");
    EXPECT_EQ(GetDeviceName(devices, { { e, BaseSessionInfo::Embrelo }, 2 }, 35), "Embrelo 2");
    EXPECT_EQ(GetDeviceName(devices, { { f, BaseSessionInfo::Farovin }, 1 }, 76), "Farovin");
    EXPECT_EQ(GetDeviceName(devices, { { e, BaseSessionInfo::Transmitter2 }, 2 }, 42), "Wexo II TX2");
    EXPECT_EQ(GetDeviceName(devices, { { 99, BaseSessionInfo::None }, 0b1011 }, 48), "VESTARON Ch1/2/4");
    EXPECT_EQ(GetDeviceName(devices, { { 99, BaseSessionInfo::None }, 0 }, 48), "VESTARON Ch");
    EXPECT_EQ(GetDeviceName(devices, { { e, BaseSessionInfo::None }, 1 }, 85), "");

    rig.Unplug(farovin);
    EXPECT_EQ(GetDeviceName(devices, { { f, BaseSessionInfo::Farovin }, 1 }, 76), "");
}

} // namespace
