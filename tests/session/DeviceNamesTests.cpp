/*
 * Checks the names and channel lists shown for HID devices, with simulated devices plugged into a
 * rig in place of hardware. The first tests call the naming functions with literal ids or with
 * targets read from the rig; the later ones use a fixture that plugs devices by product and asks
 * for the assignable channels. Tests that look at an unplugged device read its target number
 * beforehand. The translation mappings and the firmware offer list outlive a single test, so they
 * are reset after use.
 */
#include "session/DeviceNames.h"

#include "devices/session/FirmwareOffer.h"
#include "sim/HidTestRig.h"
#include "sim/SimulatedHidDevice.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(DeviceNames, WirelessTransmitterNamesByFamily)
{
    struct Case { int channel; std::uint16_t product; const char* name; };
    // The product picks the family and the channel picks the transmitter, but the channel number
    // is not pasted into the name: channel 3 of product 30 still ends in TX2.
    const Case cases[] = {
        { 1, 68, "Mirvex TX1" }, { 2, 70, "Mirvex TX2" }, { 1, 86, "Prova TX1" }, { 2, 88, "Prova TX2" },
        { 1, 99, "Quizo TX1" },  { 1, 31, "Wexo II TX1" }, { 2, 97, "Wexo II TX2" }, { 1, 105, "Wexo II TX1" },
        { 3, 30, "Wexo II TX2" },
    };
    // The channel comes before the product in the call, and both are integers, so swapping them
    // would still compile.
    for (const auto& c : cases)
        EXPECT_EQ(GetWirelessTxName(c.channel, c.product), c.name) << c.product << "/" << c.channel;
}

TEST(DeviceNames, DefaultNamesTranslatedAndOthersShownAsStored)
{
    // JUCE takes ownership of the mappings object, so the test does not delete it. GAME has a
    // translation here, so its row below passes only if ChannelNameShown leaves that key alone.
    juce::LocalisedStrings::setCurrentMappings(new juce::LocalisedStrings(
        "language: English\n\"AUDIO_DEVICE\" = \"Audio Device\"\n\"SYSTEM\" = \"System\"\n"
        "\"VIRTUAL\" = \"Virtual\"\n\"SOUNDS\" = \"Sounds\"\n\"GAME\" = \"Game\"\n",
        false));
    const std::pair<const char*, const char*> cases[] = {
        { "AUDIO_DEVICE", "Audio Device" }, { "SYSTEM", "System" }, { "VIRTUAL", "Virtual" },
        { "SOUNDS", "Sounds" },
        // Only the default names are keys: a user's name that happens to be a key stays as typed.
        { "GAME", "GAME" }, { "audio_device", "audio_device" }, { "Guitar", "Guitar" }, { "", "" },
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(ChannelNameShown(stored), shown) << stored;
    // Deletes the mappings installed above, so later tests in the same process start without
    // translations.
    juce::LocalisedStrings::setCurrentMappings(nullptr);
}

TEST(DeviceNames, ChannelNamesByProduct)
{
    plexo::sim::HidTestRig rig;
    HidDevices& devices = rig.Devices();
    auto embrelo = rig.PlugNew(plexo::sim::MakeSimulatedProperties(35, "E1"));
    auto farovin = rig.PlugNew(plexo::sim::MakeSimulatedProperties(76, "F1"));
    // Both targets are kept as plain numbers, because f is used again after its device is
    // unplugged.
    const int e = rig.TargetOf(*embrelo);
    const int f = rig.TargetOf(*farovin);

    EXPECT_EQ(GetDeviceName(devices, { { e, BaseSessionInfo::Embrelo }, 1 }, 35), "Embrelo 1");
    EXPECT_EQ(GetDeviceName(devices, { { e, BaseSessionInfo::Embrelo }, 2 }, 35), "Embrelo 2");
    EXPECT_EQ(GetDeviceName(devices, { { f, BaseSessionInfo::Farovin }, 1 }, 76), "Farovin");
    // The target belongs to the Embrelo, yet the expected name follows the product passed in, 42,
    // together with the second transmitter's session type and channel.
    EXPECT_EQ(GetDeviceName(devices, { { e, BaseSessionInfo::Transmitter2 }, 2 }, 42), "Wexo II TX2");
    // For product 48 the channel field is a bit mask: 0b1011 has bits 0, 1 and 3 set, which read
    // as channels 1, 2 and 4. An empty mask leaves the bare prefix.
    EXPECT_EQ(GetDeviceName(devices, { { 99, BaseSessionInfo::None }, 0b1011 }, 48), "VESTARON Ch1/2/4");
    EXPECT_EQ(GetDeviceName(devices, { { 99, BaseSessionInfo::None }, 0 }, 48), "VESTARON Ch");
    EXPECT_EQ(GetDeviceName(devices, { { e, BaseSessionInfo::None }, 1 }, 85), "");

    rig.Unplug(farovin);
    // The same arguments gave "Farovin" while the device was plugged, so the empty name comes from
    // the unplugging alone.
    EXPECT_EQ(GetDeviceName(devices, { { f, BaseSessionInfo::Farovin }, 1 }, 76), "");
}

} // namespace

namespace {

using plexo::sim::HidTestRig;
using plexo::sim::MakeSimulatedProperties;
using plexo::sim::SimulatedHidDevice;

/** A rig with devices plugged by product; each device's update question is answered "up to date". */
class DeviceDisplay : public ::testing::Test
{
protected:
    std::shared_ptr<SimulatedHidDevice> Plug(std::uint16_t product, std::uint16_t version = 0x0100)
    {
        // The serial text counts up (S0, S1 and so on), so two devices of one product in a test
        // stay distinct.
        auto device = std::make_shared<SimulatedHidDevice>(
            MakeSimulatedProperties(product, "S" + std::to_string(serial++), version));
        // The answers are scripted before the device is plugged, so they are ready for a question
        // asked during plugging. Each repeats its command byte, then 'A', then 1 for command 56 or
        // 0 for 54 and 119.
        for (const std::uint8_t command : { 56, 54, 119 })
            device->Script().On(1, { command }).Reply(1, { command, 'A', std::uint8_t(command == 56 ? 1 : 0) });
        rig.Plug(device);
        return device;
    }
    int T(const std::shared_ptr<SimulatedHidDevice>& d) const { return rig.TargetOf(*d); }
    std::vector<ChannelUID> List(bool keepUpdateRequired) { return ListAssignableChannels(rig.Devices(), keepUpdateRequired); }

    // The offer list is shared beyond the fixture; an offer left in it could hide a device of that
    // product in a later test.
    void TearDown() override { plexo::FirmwareOfferList().clear(); }

    HidTestRig rig;
    int serial = 0;
};

// Gives the nested braces a type, and the call's parentheses keep their commas from splitting the
// arguments of the EXPECT macros.
std::vector<ChannelUID> Channels(std::initializer_list<ChannelUID> list) { return list; }

} // namespace

TEST_F(DeviceDisplay, ReceiversAndTwoInputMicrophonesGiveTwoChannels)
{
    auto rx = Plug(31);
    auto embrelo = Plug(35);
    const int r = T(rx), e = T(embrelo);
    const auto both = Channels({ { { r, BaseSessionInfo::Transmitter1 }, 1 }, { { r, BaseSessionInfo::Transmitter2 }, 2 },
                                 { { e, BaseSessionInfo::Embrelo }, 1 }, { { e, BaseSessionInfo::Embrelo }, 2 } });
    // Sorts by target only, so the order between devices does not matter. The sort is stable, so
    // the two channels of one device must still come in the expected order.
    auto sorted = [](std::vector<ChannelUID> v) {
        std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.sessionUID.commsUID < b.sessionUID.commsUID; });
        return v;
    };
    EXPECT_EQ(sorted(List(true)), sorted(both));
    EXPECT_EQ(GetDeviceName(rig.Devices(), both[0], 31), "Wexo II TX1");
    EXPECT_EQ(GetDeviceName(rig.Devices(), both[1], 31), "Wexo II TX2");

    // A first-generation receiver always waits for new firmware: only the wizard's card list shows it.
    EXPECT_EQ(List(false), Channels({ { { e, BaseSessionInfo::Embrelo }, 1 }, { { e, BaseSessionInfo::Embrelo }, 2 } }));
}

TEST_F(DeviceDisplay, AnOfferAboveTheDeviceVersionHidesItUnlessKept)
{
    auto farovin = Plug(76, 0x0100);
    const auto one = Channels({ { { T(farovin), BaseSessionInfo::Farovin }, 1 } });
    // Shows the device listed before an offer exists, so the empty list below can only come from
    // the offer of 1.2.0 against a device at 0x0100.
    EXPECT_EQ(List(false), one);
    plexo::FirmwareOfferList().push_back({ 76, FirmwareVersion { 1, 2, 0 }, {}, {}, false });
    EXPECT_TRUE(List(false).empty());
    EXPECT_EQ(List(true), one);
}

TEST_F(DeviceDisplay, TransmittersOnUsbAndOtherProducts)
{
    struct Case { std::uint16_t product; std::int32_t type; bool listed; };
    // In rows that are not listed the type is a filler: the expected list is then empty and the
    // type is not compared.
    const Case cases[] = {
        { 95, BaseSessionInfo::Wexo3Tx, true }, { 105, BaseSessionInfo::TindrelTx, true },
        { 30, 0, false }, { 41, 0, false }, { 45, 0, false }, { 68, 0, false }, { 86, 0, false }, { 99, 0, false },
        { 101, BaseSessionInfo::None, true }, { 48, BaseSessionInfo::None, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.product);
        auto device = Plug(c.product);
        const auto expected = c.listed ? Channels({ { { T(device), c.type }, 1 } }) : Channels({});
        EXPECT_EQ(List(true), expected);
        if (c.product == 95 || c.product == 105)
        {
            EXPECT_EQ(List(false), expected) << "asked and answered up to date";
        }
        // Unplugged before the next case, so each list holds at most the channels of the product
        // under test.
        rig.Unplug(device);
    }
}

TEST_F(DeviceDisplay, NamesOfTheHubTheStreamingMixerAndAnUnpluggedTarget)
{
    auto hub = Plug(101);
    auto quillon = Plug(85);
    EXPECT_EQ(GetDeviceName(rig.Devices(), { { T(hub), BaseSessionInfo::None }, 1 }, 101), "Hub");
    EXPECT_EQ(GetDeviceName(rig.Devices(), { { T(quillon), BaseSessionInfo::None }, 1 }, 85), "");

    const int gone = T(hub);
    rig.Unplug(hub);
    EXPECT_EQ(GetDeviceName(rig.Devices(), { { gone, BaseSessionInfo::None }, 1 }, 101), "");
    for (const auto& channel : List(true))
        EXPECT_NE(channel.sessionUID.commsUID, gone);
    // A target that is no longer plugged counts as unassignable.
    EXPECT_TRUE(IsUnassignableDevice(rig.Devices(), gone, true));
}
