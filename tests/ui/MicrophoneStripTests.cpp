// The strip of a TALO device: battery, firmware warning, cover, pairing and headphone badge.

#include "MixerViewRig.h"
#include "platform/hid/FakeHidBackend.h"
#include "sim/SimulatedWirelessDevice.h"

#include <map>
#include "support/MessageLoop.h"

namespace plexo::test {
namespace {

// Builds microphone strips over channels of a real session and checks that each strip follows its
// channel while it exists. A test places a device channel, makes a strip for it, then changes the
// channel's properties and looks at the strip's parts at once, without running the message loop.
// Presses are handed straight to the strip, and requests for a window are caught on the menu
// signal. The pairing test also plugs simulated receivers, because the pairing target depends on a
// real HID target's product.
class MicrophoneStripTest : public MixerViewRig
{
};

TEST_F(MicrophoneStripTest, BatteryOnlyForWirelessDevicesAndFilledInFloatingPoint)
{
    for (int type = 0; type <= 20; ++type)
    {
        // Types 0, 5, 11, 12 and 15 to 20 are the ones without a battery.
        const bool wireless = (type >= 1 && type <= 4) || (type >= 6 && type <= 10) || type == 13 || type == 14;
        EXPECT_EQ(MicrophoneStrip::HasBattery(type), wireless) << type;
    }

    auto& c = PlaceDevice(0, 0, 1, 13);
    auto strip = MakeMicrophoneStrip(c);
    EXPECT_NE(strip->batteryIndicator, nullptr);
    c.connected.Set(false);
    // The indicator is destroyed while the device is away and made anew when it returns, so a
    // pointer to it must not be kept across a change of connection.
    EXPECT_EQ(strip->batteryIndicator, nullptr);
    c.connected.Set(true);
    ASSERT_NE(strip->batteryIndicator, nullptr);

    // 50 % of a 25-pixel battery is half of its 19-pixel body, not nothing.
    EXPECT_FLOAT_EQ(MicrophoneStrip::BatteryIndicator::FillBounds(50, 25, 14).getWidth(), 9.5f);
    EXPECT_FLOAT_EQ(MicrophoneStrip::BatteryIndicator::FillBounds(0, 25, 14).getWidth(), 0.0f);
    const auto full = MicrophoneStrip::BatteryIndicator::FillBounds(100, 25, 14);
    EXPECT_EQ(full, juce::Rectangle<float>(2.0f, 2.0f, 19.0f, 10.0f)); // x 2 to w - 4
    // Values above 100 are held at the full width, so 255 cannot draw outside the body.
    EXPECT_FLOAT_EQ(MicrophoneStrip::BatteryIndicator::FillBounds(255, 25, 14).getWidth(), 19.0f);

    auto usb = MakeMicrophoneStrip(PlaceDevice(1, 1, 2, 15));
    EXPECT_EQ(usb->batteryIndicator, nullptr);
}

TEST_F(MicrophoneStripTest, WarningPressesAskForTheFirmwareWindowAndLeaveTheLevel)
{
    auto& c = PlaceDevice(0, 0);
    c.updateRequired.Set(true);
    // A level other than 0 dB, so that a press which reset or moved the fader would show.
    c.currentMix.outputLevelDB.Set(-6.0f);
    auto strip = MakeMicrophoneStrip(c);
    std::vector<MainMenuOption> asked;
    // Declared after the list it fills, so it disconnects before that list is destroyed.
    sigslot::scoped_connection seen = menu.connect([&](MainMenuOption o) { asked.push_back(o); });
    ASSERT_TRUE(strip->warningIcon->isVisible());
    EXPECT_FALSE(strip->pairingPanel->isVisible());

    strip->mouseDown(Press(*strip, { 85.0f, 30.0f }, juce::ModifierKeys::commandModifier));
    EXPECT_TRUE(asked.empty());
    strip->mouseDown(Press(*strip, { 85.0f, 160.0f }, juce::ModifierKeys::commandModifier));
    // Exactly one entry: the press at y 30 missed the warning and the one at y 160 hit it.
    EXPECT_EQ(asked, std::vector<MainMenuOption> { AVAILABLE_FIRMWARE });
    EXPECT_FLOAT_EQ(c.currentMix.outputLevelDB.Get(), -6.0f);
    SaveScreenshot(*strip, "microphone_strip_update_required");

    // Away: presses on the cover do nothing, also where the warning is drawn.
    c.updateRequired.Set(false);
    c.connected.Set(false);
    EXPECT_TRUE(strip->disconnectedPanel->isVisible());
    EXPECT_TRUE(strip->dimOverlay->isVisible());
    EXPECT_FALSE(strip->channelDisc.isEnabled());
    strip->mouseDown(Press(*strip, { 85.0f, 160.0f }, juce::ModifierKeys::commandModifier));
    EXPECT_FLOAT_EQ(c.currentMix.outputLevelDB.Get(), -6.0f);
    c.waitingForDevice.Set(true);
    EXPECT_TRUE(strip->disconnectedPanel->progressBar.isVisible());
    SaveScreenshot(*strip, "microphone_strip_away");
}

TEST_F(MicrophoneStripTest, PairingTargetsTheReceiverOfAnAbsentTransmitterSlot)
{
    struct Case
    {
        std::uint16_t product;
        bool connected, update;
        // A commsUID of 0 stands in for the receiver's id, known only once it is plugged in; -1
        // means there is no pairing target.
        BaseSessionInfo::UID target;
    };
    // Only an absent slot with no update pending gets a target, and only on a receiver that can
    // pair: product 88 gives type 6, 70 gives type 3 and 46 gives none.
    const Case cases[] = { { 88, false, false, { 0, 6 } }, { 70, false, false, { 0, 3 } },
                           { 88, true, false, { -1, 0 } }, { 70, false, true, { -1, 0 } },
                           { 46, false, false, { -1, 0 } } };
    // The receivers answer the questions the session asks a newly found device.
    std::map<std::uint16_t, int> idOf;
    std::vector<std::shared_ptr<sim::SimulatedWirelessReceiver>> receivers;
    for (std::uint16_t product : { 88, 70, 46 })
    {
        auto rx = std::make_shared<sim::SimulatedWirelessReceiver>(product, "RX" + std::to_string(product));
        // The replies must be scripted before plugging, since PlugSimulated() already runs the
        // arrival in which the questions are asked.
        rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
        rx->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
        if (const int t = PlugSimulated(rx); t >= 0)
            idOf[product] = t;
        receivers.push_back(rx);
    }
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.product);
        // A receiver that did not appear was left out of the map, so the case fails here instead
        // of running with an id of 0.
        ASSERT_EQ(idOf.count(k.product), 1u);
        const int id = idOf[k.product];
        auto& c = PlaceDevice(0, 0, id, 14, k.connected);
        c.updateRequired.Set(k.update);
        auto strip = MakeMicrophoneStrip(c);
        const auto expected = k.target.commsUID < 0 ? k.target : BaseSessionInfo::UID { id, k.target.type };
        EXPECT_EQ(strip->pairingPanel->target.Get(), expected);
        // The pairing panel and the glyph of the disconnected panel exclude each other.
        EXPECT_EQ(strip->pairingPanel->isVisible(), k.target.commsUID >= 0);
        EXPECT_EQ(strip->disconnectedPanel->showGlyph.Get(), k.target.commsUID < 0);
        EXPECT_TRUE(strip->pairingPanel->secondTransmitter.Get());
        if (k.product == 88 && !k.connected)
            SaveScreenshot(*strip, "microphone_strip_pairing");
        strip.reset();
        // PlaceDevice() does not touch this flag, so it is cleared for the next case, after the
        // strip that listens to it is gone.
        c.updateRequired.Set(false);
    }
}

TEST_F(MicrophoneStripTest, IconAndHeadphoneBadgeFollowTheDevice)
{
    auto& c = PlaceDevice(0, 0);
    c.product.Set(90);
    c.headphoneIndex.Set(2);
    {
        auto strip = MakeMicrophoneStrip(c);
        EXPECT_EQ(strip->channelDisc.iconSize, 45);
        c.product.Set(85);
        EXPECT_EQ(strip->channelDisc.iconSize, 33);

        EXPECT_EQ(strip->headphoneIndex.Get(), 2);
        ASSERT_NE(strip->headphoneBadge, nullptr);
        EXPECT_EQ(strip->headphoneBadge->getBounds(), juce::Rectangle<int>(5, 5, 30, 30));
        c.headphoneIndex.Set(-1);
        EXPECT_EQ(strip->headphoneBadge, nullptr);
        // The link runs both ways: a change made on the strip is written back to the channel.
        strip->headphoneIndex.Set(1);
        EXPECT_EQ(c.headphoneIndex.Get(), 1);
        SaveScreenshot(*strip, "microphone_strip_connected");
    }
    // The link ends with the strip.
    c.headphoneIndex.Set(3);
    // The channel outlives the strip, so this change must not reach the destroyed strip.
    EXPECT_EQ(c.headphoneIndex.Get(), 3);
}

} // namespace
} // namespace plexo::test
