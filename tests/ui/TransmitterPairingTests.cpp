// The pair/unpair button of a receiver's transmitter slot, over the session's records of simulated
// receivers.

#include "MixerViewRig.h"
#include "sim/SimulatedWirelessDevice.h"
#include "ui/mixer/MirvexTxPairing.h"

#include <map>

namespace plexo::test {
namespace {

using State = plexo::records::PairingState;

// Sets pairing states in the session's record of a simulated receiver and checks what the button
// shows for them and what a click writes back. PlugReceiver yields the HID target; with a receiver
// type it forms the UID that finds the record and that the button takes as its target. From then
// on the test and the button share that record: setting a state must change icon, label and
// enabled flag, and onClick must change the state and, on unpairing, the channel. LookOf and Shoot
// turn the drawing into values and pictures.
class TransmitterPairingTest : public MixerViewRig
{
protected:
    /** Plugs a receiver of the product; returns its HID target. */
    int PlugReceiver(std::uint16_t product)
    {
        // A product already plugged gives its old target back, so the two cases for product 88
        // below work on one receiver and one record.
        if (const auto known = targets.find(product); known != targets.end())
            return known->second;
        auto rx = std::make_shared<sim::SimulatedWirelessReceiver>(product, "RX" + std::to_string(product));
        rx->Script().On(1, { 54 }).Reply(1, { 54, 'A', 0 });
        rx->Script().On(1, { 119 }).Reply(1, { 119, 'A', 0 });
        receivers.push_back(rx);
        const int target = PlugSimulated(rx);
        // An EXPECT, because gtest's ASSERT macros return void and cannot stand in a function that
        // returns a value.
        EXPECT_GE(target, 0) << "receiver not found";
        return targets[product] = target;
    }

    /** The icon's colour where it is drawn, and whether the strike through the top-left corner is there. */
    struct Look
    {
        bool hasIcon;
        juce::Colour colour;
        bool struck;
    };

    // Finds the colour by drawing the icon on a transparent image and taking its most opaque
    // pixel, so that half-covered pixels at the edges do not falsify it.
    static Look LookOf(const MirvexTxPairing& button)
    {
        if (button.icon == nullptr)
            return { false, {}, false };
        juce::Image image(juce::Image::ARGB, 20, 20, true);
        {
            // The inner block ends the Graphics before the pixels are read.
            juce::Graphics g(image);
            button.icon->drawWithin(g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::RectanglePlacement::centred, 1.0f);
        }
        // Starts as transparent black, so the first painted pixel replaces it; among equally
        // opaque pixels the first one, row by row, stays.
        juce::Colour colour;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (image.getPixelAt(x, y).getAlpha() > colour.getAlpha())
                    colour = image.getPixelAt(x, y);
        return { true, colour, image.getPixelAt(5, 5).getAlpha() > 128 };
    }

    // Borrows the button: the holder does not own it, and hands it back at the end so that the
    // caller can go on using it.
    void Shoot(MirvexTxPairing& button, const juce::String& name)
    {
        juce::Component holder;
        holder.setOpaque(true);
        holder.setSize(60, 80);
        holder.addAndMakeVisible(button);
        button.setBounds(0, 0, 60, 80);
        juce::Image image(juce::Image::ARGB, 60, 80, true);
        {
            juce::Graphics g(image);
            g.fillAll(juce::Colour(0xff171717u));
            holder.paintEntireComponent(g, false);
        }
        SaveScreenshot(image, name);
        holder.removeChildComponent(&button);
    }

    std::vector<std::shared_ptr<sim::SimulatedWirelessReceiver>> receivers;
    std::map<std::uint16_t, int> targets;
};

// The steps build on each other: the table's last case leaves state 7 for the first click, and the
// last click leaves state 0 for the sibling check.
TEST_F(TransmitterPairingTest, StatesShowTheirIconAndWordAndClicksMoveThem)
{
    const int rx = PlugReceiver(70);
    const BaseSessionInfo::UID receiver { rx, BaseSessionInfo::MirvexRx };
    // Stops here if plugging made no record, before a reference to its model info is taken.
    ASSERT_FALSE(Session().FindDevice(receiver).IsFree());
    auto& info = Session().GetModelInfo(receiver);
    auto& c = PlaceDevice(0, 0, rx, BaseSessionInfo::Transmitter1, false);
    MirvexTxPairing pairing(c, Session());
    pairing.setSize(60, 80);
    // Checked before a target is set: the label's place depends on the size alone.
    EXPECT_EQ(pairing.label.getBounds(), juce::Rectangle<int>(0, 0, 60, 25));
    pairing.target.Set(receiver);

    struct Case
    {
        // Held as an int so that 7, none of the states the clicks below move between, can be cast
        // to a State too.
        int state;
        bool icon;
        juce::uint32 colour;
        bool struck;
        const char* text;
        const char* shot;
    };
    // States 1 and 2 share the green, so only the strike and the word tell them apart. State 7 has
    // no icon, and its colour and strike are not compared.
    const Case cases[] = { { 0, true, 0xffffffffu, false, "Pair", "pairing_pair" },
                           { 1, true, 0xff65c979u, false, "Pairing...", "pairing_pairing" },
                           { 2, true, 0xff65c979u, true, "Unpair", "pairing_unpair" },
                           { 7, false, 0, false, "Unpair", "pairing_unknown" } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.state);
        info.pairingState.Set(State(k.state));
        const auto look = LookOf(pairing);
        EXPECT_EQ(look.hasIcon, k.icon);
        if (k.icon)
        {
            const juce::Colour want(k.colour);
            // Each channel may be off by 3: for 0xff65c979 the green is 201, so 198 to 204 pass.
            EXPECT_NEAR(look.colour.getRed(), want.getRed(), 3);
            EXPECT_NEAR(look.colour.getGreen(), want.getGreen(), 3);
            EXPECT_NEAR(look.colour.getBlue(), want.getBlue(), 3);
            EXPECT_EQ(look.struck, k.struck);
        }
        EXPECT_EQ(pairing.label.getText(), k.text);
        EXPECT_TRUE(pairing.isEnabled());
        Shoot(pairing, k.shot);
    }

    // A click in an unknown state does nothing; 0 -> 1, 1 -> 0 and 2 -> 0.
    pairing.onClick();
    EXPECT_EQ(int(info.pairingState.Get()), 7);
    const std::pair<int, int> clicks[] = { { 0, 1 }, { 1, 0 }, { 2, 0 } };
    for (const auto& [from, to] : clicks)
    {
        info.pairingState.Set(State(from));
        pairing.onClick();
        EXPECT_EQ(int(info.pairingState.Get()), to) << from;
    }
    // The clicks above must have written to the first transmitter's state only.
    EXPECT_EQ(int(info.pairingState2.Get()), 0);

    // While the sibling pairs, this transmitter can do nothing.
    info.pairingState2.Set(State(1));
    EXPECT_FALSE(pairing.isEnabled());
    EXPECT_FALSE(pairing.clickEnabled);
    // Calling onClick directly goes past the component's own disabled check, so the handler itself
    // has to refuse; otherwise state 0 would become 1.
    pairing.onClick();
    EXPECT_EQ(int(info.pairingState.Get()), 0);
    Shoot(pairing, "pairing_sibling_busy");
    info.pairingState2.Set(State(2));
    EXPECT_TRUE(pairing.isEnabled());
}

// Going from state 2 to 0 must also rewrite the channel's product, name and firmware version.
// Product 86 serves both Prova transmitters, and only the name tells first from second.
TEST_F(TransmitterPairingTest, UnpairingResetsTheChannelToTheFamilysDefaultTransmitter)
{
    struct Case
    {
        std::uint16_t product;
        std::int32_t receiverType;
        // Selects the second transmitter throughout: the device placed, the channel's UID, the
        // button's flag and the state that is clicked. The third case thus uses 14 and channel 2,
        // and expects "Prova TX2".
        bool second;
        std::uint16_t expectedProduct;
        const char* name;
    };
    const Case cases[] = { { 70, BaseSessionInfo::MirvexRx, false, 68, "Mirvex TX1" },
                           { 88, BaseSessionInfo::ProvaRx, false, 86, "Prova TX1" },
                           { 88, BaseSessionInfo::ProvaRx, true, 86, "Prova TX2" } };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.product);
        const int rx = PlugReceiver(k.product);
        const BaseSessionInfo::UID receiver { rx, k.receiverType };
        auto& info = Session().GetModelInfo(receiver);
        auto& c = PlaceDevice(0, 0, rx, k.second ? BaseSessionInfo::Transmitter2 : BaseSessionInfo::Transmitter1, false);
        c.uid.Set(ChannelUID { { rx, k.second ? 14 : 13 }, k.second ? 2u : 1u });
        // Product 99 and the name "Host" differ from every expected result, so a click that wrote
        // nothing would fail the checks.
        c.product.Set(99);
        c.name.Set("Host");
        MirvexTxPairing pairing(c, Session());
        pairing.secondTransmitter.Set(k.second);
        pairing.target.Set(receiver);
        // Both operands are lvalues of one type, so this binds to the record's own property and
        // not to a copy.
        auto& state = k.second ? info.pairingState2 : info.pairingState;
        state.Set(State(2));
        pairing.onClick();
        EXPECT_EQ(int(state.Get()), 0);
        EXPECT_EQ(c.product.Get(), k.expectedProduct);
        EXPECT_EQ(c.name.Get(), k.name);
        EXPECT_EQ(c.fwVersion.Get(), "Version 1.4.7");
    }
}

// Counts the slots of DeviceChanged to see whether the button listens to the session.
TEST_F(TransmitterPairingTest, NoTargetConnectsNothingAndAMissingRecordChangesNothing)
{
    auto& c = PlaceDevice(0, 0, 3, BaseSessionInfo::Transmitter1, false);
    // Taken after the device is placed and before the button exists, so that a difference can only
    // come from the button.
    const auto before = Session().DeviceChanged.slot_count();
    MirvexTxPairing pairing(c, Session());
    EXPECT_EQ(Session().DeviceChanged.slot_count(), before);
    EXPECT_EQ(pairing.icon, nullptr);
    EXPECT_EQ(pairing.label.getText(), "");
    EXPECT_TRUE(pairing.isEnabled());

    // No record for the target: the look stays, and a click writes nothing into the channel.
    pairing.target.Set(BaseSessionInfo::UID { 42, BaseSessionInfo::MirvexRx });
    // The button connects even though target 42 has no record: having a target is enough.
    EXPECT_EQ(Session().DeviceChanged.slot_count(), before + 1);
    EXPECT_EQ(pairing.icon, nullptr);
    c.name.Set("Host");
    pairing.onClick();
    EXPECT_EQ(c.name.Get(), "Host");

    // A default UID counts as no target, and setting it must drop the connection again.
    pairing.target.Set(BaseSessionInfo::UID {});
    EXPECT_EQ(Session().DeviceChanged.slot_count(), before);
}

} // namespace
} // namespace plexo::test
